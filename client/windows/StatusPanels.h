#pragma once

#include <QStatusBar>
#include <QString>
#include <QVector>

#include <functional>

// A status bar of fixed-width panels laid out from the left, each with a centred or
// left-aligned text, or drawn by its owner through a callback.
class StatusPanels : public QStatusBar
{
    Q_OBJECT
public:
    using DrawPanel = std::function<void(QPainter &painter, int index, const QRect &rect)>;

    explicit StatusPanels(int count, QWidget *parent = nullptr);

    int count() const { return int(m_panels.size()); }
    int panelWidth(int index) const;
    void setPanelWidth(int index, int width);
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    void setPanelCentred(int index, bool centred);
    void setOwnerDrawn(int index, bool ownerDrawn);
    // A panel whose text may be shortened ("…", the whole text as its tool tip) when the
    // panels are together wider than the bar: the others keep their width.
    void setPanelShrinkable(int index, bool shrinkable);
    void setDrawPanel(DrawPanel draw) { m_draw = std::move(draw); }

    // Width of a text in the bar's own font.
    int textWidth(const QString &text) const;
    // Sets the text and makes the panel as wide as the text plus `padding` pixels.
    void setPanelTextFitted(int index, const QString &text, int padding = 18);

    // The width a panel has on screen: its width, less what a shrinkable panel gives up
    // while the panels do not fit in the bar.
    int shownWidth(int index) const;

    QRect panelRect(int index) const;
    // The panel under a horizontal position: walks the panels from the first, adding
    // their widths, and stops at the first whose right edge is at or beyond `x`; the walk
    // never goes past `lastIndex`.
    int panelAt(int x, int lastIndex) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void doubleClicked(const QPoint &position);
    // A panel's width changed: the panels after it moved.
    void widthsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Panel
    {
        int width = 50;
        QString text;
        bool centred = false;
        bool ownerDrawn = false;
        bool shrinkable = false;
    };
    bool valid(int index) const { return index >= 0 && index < count(); }
    QVector<int> shownWidths() const;
    QRect textRect(const QRect &cell) const;

    QVector<Panel> m_panels;
    DrawPanel m_draw;
};
