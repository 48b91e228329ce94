#pragma once
// The state of the window's controls. The routines read and write these; the widget view
// (MainWindow) draws them and writes the user's edits back, so everything runs without a display.

#include "diagnostics/ConnectionCheck.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velorix::shell {

struct TControl {
    bool Enabled = true;
    bool Visible = true;
};

struct TLabel : TControl {
    QString Caption;
};

struct TButton : TControl {
    QString Caption;
};

struct TEdit : TControl {
    QString Text;
    QString Hint;
};

struct TCheckBox : TControl {
    QString Caption;
    bool Checked = false;
};

struct TDatePicker : TControl {
    QDateTime Date;
};

// A multi-line text box: its text is kept exactly as set; lines are added with a CRLF after each.
struct TMemo : TControl {
    QString Text;
    // When set, add() keeps only the newest lines (the activity log of a panel that refuses for
    // days must not grow without end).
    qsizetype maxLines = 0;
    // The lines, split at "\r\n", "\n" or "\r"; a trailing break does not start a new line.
    QStringList lines() const;
    void add(const QString& line);
    void clear() { Text.clear(); }
};


// Everything the window shows, as one value: the routines write it (TForm1 is one), and the view
// keeps a copy of its own that the engine's changes are copied into, so the widgets never read
// what another thread writes. Captions and initial states are as the window is designed.
struct FormControls {
    QString Caption = "Sincronizador - Velorix";
    bool Visible = false;
    bool Minimized = false;
    TLabel Label3{{}, "SINCRONIZADOR - VELORIX"};
    TLabel Labversao{{}, QStringLiteral("Versão")};
    TButton cxBtn_sync{{}, QStringLiteral("Sincronizar com banco web")};
    // The activity log keeps its newest kActivityLogLines lines.
    static constexpr qsizetype kActivityLogLines = 1000;
    TMemo Memo_log{{false, true}, {}, kActivityLogLines};
    TEdit edtEmpresa{{false, true}, {}, {}};
    TDatePicker MaskInicio;
    TDatePicker MaskFim;
    TLabel lbDatahora{{}, "...."};
    TLabel lbcontagem{{}, "...."};
    TCheckBox chkIniciarWindows{{false, true}, "Iniciar com Windows ", false};
    TCheckBox chk_notificacao{{false, true}, QStringLiteral("Notificação do Sync"), false};
    TCheckBox chkSincVendas{{false, true}, "Sincronizar Vendas", false};
    TCheckBox chkSincNFe{{false, true}, "Sincronizar NFe", false};
    TCheckBox chkVendasApp{{false, true}, "Vendas APP", false};
    TCheckBox chkPagareReceber{{false, true}, "Pagar e Receber", false};
    TCheckBox chkEstoqueUn{{false, true}, "UND", false};
    TCheckBox chkEstoqueGeral{{false, true}, "Padrao", false};
    TCheckBox chkQualidade{{false, true}, "Qualidade", false};
    TCheckBox chkPeriodo{{true, true}, "Enviar Completo", false};
    TLabel lb_api{{true, false}, "Api envio Jason"};
    TEdit edt_api{{true, false}, {}, {}};
    TLabel lb_email{{}, "Email vinculado a empresa"};
    TEdit pnEmail{{}, {}, "Email"};
    TButton btn_ligar{{true, false}, "LIGAR"};
    TButton btnDesligar{{true, false}, "DESLIGAR"};
    TEdit editMinutos{{false, true}, "10", {}};
    TMemo Memo1;
    TEdit DBEdit_fantasia, DBEdit_razao, DBEdit_cnpj, DBEdit_responsavel, DBEdit_email;
    TLabel Label4{{true, false}, "Api Cadastro"};
    TEdit edt_api2{{true, false}, {}, {}};
    TEdit editSenha;
    TButton cxButton_enviar_empresa{{false, true}, "Enviar dados da Empresa"};
    TCheckBox chkCatalogo{{false, true}, "Ativar Catalogo", false};
    TLabel labmensagem{{}, ">>>> "};
    TLabel Label10{{}, "Status"};
    QString SairdaAplicao1Caption = QStringLiteral("Sair da Aplicação");

    QString Label10FontColor;  // empty: the design colour; "#0000FF" once an order notice is shown
    TButton btnTestarConexoes{{}, QStringLiteral("Testar conexões")};
    QList<diagnostics::CheckLine> CheckResults;  // the latest check's lines with their verdicts, for the marks
    TButton btnGerarDiagnostico{{}, QStringLiteral("Gerar diagnóstico…")};
    // The Status tab: the same lines `velorix --status` prints.
    QStringList StatusLines;

    // What runs now on the engine: empty when nothing does; "Sincronizando: vendas (9 de 11)…".
    QString BusyText;
    int BusyStep = 0;   // of BusyTotal; both 0 while a job has no steps to count
    int BusyTotal = 0;
    // Counts the clears of the activity log: the view redraws the whole log after one instead of
    // adding lines.
    quint64 LogClears = 0;
    // How many of the view's edits the engine has taken (the view keeps the rest over its copy).
    quint64 ViewEditsApplied = 0;
};

}  // namespace velorix::shell
