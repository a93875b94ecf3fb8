#pragma once

#include "engine/users/ConfigurationChanges.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class Tdm;

// The configuration dialog: the station's general preferences (INI file) and the signed-in
// user's preferences and password (sent to the web service when applied).
class TfConfig : public QDialog
{
    Q_OBJECT
public:
    static const QString Caption; // "CONFIGURAÇÕES"
    static constexpr int DesignWidth = 600;
    static constexpr int DesignHeight = 466;
    static constexpr int MinimumHeight = 390;
    static constexpr int MessageInterval = 4000;
    static constexpr int PasswordNoticeInterval = 6000;
    // Picture of the general image list that the password change dialog shows as its icon.
    static constexpr int PasswordChangeIcon = 7;

    TfConfig(Tdm &dm, int userId, QWidget *parent = nullptr);

    // Loads the values and shows a page (0 general, 1 the user's); from then on every
    // edit counts as a change. Loading itself never does.
    void openAtPage(int page);
    // Changes were applied: the opener repaints the main window.
    bool configApplied() const { return m_applied; }
    // While it says so (a synchronisation run is under way), nothing is written and the
    // password is not changed: the dialog says `busyText` instead.
    void setBusy(std::function<bool()> busy, const QString &busyText)
    {
        m_busy = std::move(busy);
        m_busyText = busyText;
    }
    // Closing with changes not applied asks whether to apply them, discard them or go back.
    void reject() override;

    // The changes loaded and pending, as the engine holds them.
    const ConfigurationChanges &changes() const { return m_changes; }

private:
    void clearMessage();
    void loadConfiguration();
    Result<void> applyChanges();
    // Selects the tree entry of a page (0 general, 1 the user's).
    void selectPage(int page);
    void showSelectedPage();
    void filterPages(const QString &text);
    void markItemChanged();
    void enableApplyButton();
    void changePasswordClicked();
    void applyClicked();
    void okClicked();
    void closeClicked();
    void helpClicked();

    QLineEdit *m_pageFilter = nullptr;
    QTreeWidget *m_pageTree = nullptr;
    QTabWidget *m_pages = nullptr;
    QCheckBox *m_syncOnStartBox = nullptr;
    QCheckBox *m_syncOnQuitBox = nullptr;
    QCheckBox *m_checkVersionBox = nullptr;
    QCheckBox *m_directDecimalsBox = nullptr;
    QLabel *m_userEmailLabel = nullptr;
    QLabel *m_userNameLabel = nullptr;
    QToolButton *m_changePasswordButton = nullptr;
    QLabel *m_messageLabel = nullptr;
    QPushButton *m_applyButton = nullptr;
    QTimer m_messageTimer;

    bool m_loaded = false;
    bool m_applied = false;
    std::function<bool()> m_busy;
    QString m_busyText;
    // Says the busy text and returns true while the dialog may not write.
    bool refusedWhileBusy();
    void setUpForm();
    QWidget *buildGeneralPage();
    QWidget *buildUserPage();
    // True when applied; on failure the red message is shown.
    bool applyAndReport(bool showSuccess);

    ConfigurationChanges m_changes;
};
