#include "windows/ListFocus.h"

#include <QAbstractItemView>

namespace ListFocus {

void apply(QAbstractItemView *view)
{
    view->setTabKeyNavigation(false);
    // The frame keeps its width with or without the focus (the view's contents are laid out
    // inside it once): one line and a pixel of padding, or two lines in the highlight colour.
    const QString type = QString::fromLatin1(view->metaObject()->className());
    view->setStyleSheet(QStringLiteral("%1 { border: 1px solid palette(mid); padding: 1px; }"
                                       "%1:focus { border: 2px solid palette(highlight); padding: 0px; }")
                            .arg(type));
}

} // namespace ListFocus
