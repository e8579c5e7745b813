#pragma once

// Module fIBServer: the server-connection dialog. Says where the Firebird database lies (this
// computer or a remote server, and the database path), with which user and password to connect
// and, in a hidden advanced mode (Ctrl+Shift+Alt+A), with which role; tests the connection. It
// edits the settings of the caller's database object: p_FixFormSetting reads them when it opens,
// p_FixDatabaseSetting writes them back on OK. Opened by ShowDbConnectionDialog (KXdata.h).

#include "platform/data/Database.h"
#include "platform/forms/Form.h"

#include <QStringList>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TAImage;
class TASpeedButton;

namespace ini {
class IniFile;
}

class TfrmIBServer : public forms::Form {
    Q_OBJECT
public:
    explicit TfrmIBServer(QWidget *owner = nullptr);
    ~TfrmIBServer() override;

    void p_FixFormSetting(db::Database *pDb);
    void p_FixDatabaseSetting(db::Database *pDb);
    void p_ServerLoadAdminSetting(ini::IniFile *pCFGFile);
    void p_ServerSaveAdminSetting(ini::IniFile *pCFGFile);

    // What Ctrl+Shift+Alt+A does: user edit enabled, the role row shown, the window taller.
    void SwitchToAdvancedMode();
    bool AdvancedMode() const { return fAdvanced; }

    // The program "Otevřít ovládací panely" starts, with its arguments: the one set, else
    // $KVOR_CONTROL_PANEL_PROGRAM, else the desktop's settings program "gnome-control-center".
    static void SetControlPanelProgram(const QStringList &programAndArguments);
    static QStringList ControlPanelProgram();

    // The window's heights (outer, at 96 pixels per inch): normal and advanced.
    static constexpr int kNormalHeight = 254;
    static constexpr int kAdvancedHeight = 274;
    // Outer height less client height at 96 pixels per inch (the description's client area).
    static constexpr int kFrameHeight = 254 - 240;

    // The edits' colours.
    static QColor InactiveColor();
    static QColor WindowColor();
    static void SetEditColor(QWidget *edit, const QColor &colour);

    Q_INVOKABLE void btnLocalClick(QObject *sender);
    Q_INVOKABLE void btnRemoteClick(QObject *sender);
    Q_INVOKABLE void btnTestClick(QObject *sender);
    Q_INVOKABLE void btnOpenDlgClick(QObject *sender);
    Q_INVOKABLE void btnCfgLoadClick(QObject *sender);
    Q_INVOKABLE void btnCfgSaveClick(QObject *sender);
    Q_INVOKABLE void edtSqlRoleEnter(QObject *sender);
    Q_INVOKABLE void FormCloseQuery(QObject *sender, bool *canClose);
    Q_INVOKABLE void btnOvlPanelClick(QObject *sender);
    Q_INVOKABLE void edtDatabaseKeyDown(QObject *sender, QKeyEvent *event);
    Q_INVOKABLE void FormShow(QObject *sender);
    Q_INVOKABLE void FormKeyDown(QObject *sender, QKeyEvent *event);

    QGroupBox *boxUmisteni = nullptr;
    QRadioButton *btnLocal = nullptr;
    QRadioButton *btnRemote = nullptr;
    TAImage *imgZarovka = nullptr;
    TAImage *Image = nullptr;
    QLabel *lblServer = nullptr;
    QLineEdit *edtServer = nullptr;
    QLabel *lblSoubor = nullptr;
    QLineEdit *edtDatabase = nullptr;
    TASpeedButton *btnOpenDlg = nullptr;
    QGroupBox *boxUzivatel = nullptr;
    QLabel *lblUzivatel = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLabel *lblHeslo = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLabel *lblRole = nullptr;
    QComboBox *edtSqlRole = nullptr;
    TAImage *Image1 = nullptr;
    TASpeedButton *btnCfgLoad = nullptr;
    TASpeedButton *btnCfgSave = nullptr;
    TASpeedButton *btnOvlPanel = nullptr;
    QPushButton *btnTest = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnStorno = nullptr;

    // The window's own connection, for the test and the role list only.
    db::Database dbMain;
    db::Transaction trMain;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void UpdateLocationControls();
    QString ReadDatabaseVersionText();
    // Sets the outer height (at 96 pixels per inch), scaled to the screen.
    void SetWindowHeight(int height);
    void ApplyBottomAnchors();

    struct BottomAnchor {
        QWidget *control;
        int fromBottom; // designed distance of the top (or, for a stretching control, the bottom) from the client bottom
        bool stretch;
    };
    QList<BottomAnchor> fBottomAnchors;
    bool fAdvanced = false;
};
