#include "shell/gui/MainWindow.h"

#include "shell/FormView.h"
#include "shell/Principal.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace velorix::shell {

namespace {

template <typename W, typename C>
void pullCommon(W* w, const C& c) {
    w->setEnabled(c.Enabled);
    w->setVisible(c.Visible);
}

}  // namespace

MainWindow::MainWindow(TForm1& form, QWidget* parent)
    : QWidget(parent), ownView_(std::make_unique<FormView>(form)), view_(*ownView_) {
    build();
}

MainWindow::MainWindow(FormView& view, QWidget* parent) : QWidget(parent), view_(view) { build(); }

const FormControls& MainWindow::model() const { return view_.controls(); }

MainWindow::~MainWindow() = default;

void MainWindow::build() {
    setObjectName("TForm1");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(702, 553);

    auto label = [&](TLabel FormControls::*m, const char* name) {
        auto* l = new QLabel;
        l->setObjectName(name);
        return bind<QLabel>(l, [this, m](QLabel* w) {
            pullCommon(w, model().*m);
            w->setText((model().*m).Caption);
        });
    };
    auto check = [&](TCheckBox FormControls::*m, const char* name) {
        auto* c = new QCheckBox;
        c->setObjectName(name);
        connect(c, &QCheckBox::toggled, this,
                [this, m](bool on) { view_.edit([m, on](FormControls& f) { (f.*m).Checked = on; }); });
        return bind<QCheckBox>(c, [this, m](QCheckBox* w) {
            QSignalBlocker b(w);
            pullCommon(w, model().*m);
            w->setText((model().*m).Caption);
            w->setChecked((model().*m).Checked);
        });
    };
    auto edit = [&](TEdit FormControls::*m, const char* name, FormView::Action onChange = {}) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        connect(e, &QLineEdit::textEdited, this, [this, m, onChange](const QString& t) {
            view_.edit([m, t](FormControls& f) { (f.*m).Text = t; }, onChange);
        });
        return bind<QLineEdit>(e, [this, m](QLineEdit* w) {
            QSignalBlocker b(w);
            pullCommon(w, model().*m);
            if (w->text() != (model().*m).Text) w->setText((model().*m).Text);
            w->setPlaceholderText((model().*m).Hint);
            w->setToolTip((model().*m).Hint);
        });
    };
    // `what` names the click's job while it runs on the engine; empty for a quick one.
    auto button = [&](TButton FormControls::*m, const char* name, const QString& what, FormView::Action click) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        if (click) connect(b, &QPushButton::clicked, this, [this, what, click] { view_.click(what, click); });
        return bind<QPushButton>(b, [this, m](QPushButton* w) {
            pullCommon(w, model().*m);
            w->setText((model().*m).Caption);
        });
    };
    auto memo = [&](TMemo FormControls::*m, const char* name, bool readOnly, Qt::Alignment align = Qt::AlignLeft) {
        auto* t = new QPlainTextEdit;
        t->setObjectName(name);
        t->setReadOnly(readOnly);
        QTextOption option = t->document()->defaultTextOption();
        option.setAlignment(align);
        t->document()->setDefaultTextOption(option);
        // The model's text as last put into the box: the box is set again only when the model
        // changed, never because the box's own copy reads differently (a no-break space comes back
        // as a plain one), so the scroll position and the selection stay.
        auto last = std::make_shared<QString>((model().*m).Text);
        t->setPlainText(QString(*last).replace("\r\n", "\n"));
        if (!readOnly) {
            connect(t, &QPlainTextEdit::textChanged, this, [this, m, t, last] {
                const QString text = t->toPlainText();
                *last = text;
                view_.edit([m, text](FormControls& f) { (f.*m).Text = text; });
            });
        }
        memoShown_[t] = last;
        return bind<QPlainTextEdit>(t, [this, m, last](QPlainTextEdit* w) {
            if ((model().*m).Text == *last) return;
            QSignalBlocker b(w);
            *last = (model().*m).Text;
            w->setPlainText(QString(*last).replace("\r\n", "\n"));
        });
    };
    auto date = [&](TDatePicker FormControls::*m, const char* name) {
        auto* d = new QDateEdit;
        d->setObjectName(name);
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd/MM/yyyy");
        connect(d, &QDateEdit::dateChanged, this, [this, m](const QDate& v) {
            view_.edit([m, v](FormControls& f) { (f.*m).Date = QDateTime(v, (f.*m).Date.time()); });
        });
        return bind<QDateEdit>(d, [this, m](QDateEdit* w) {
            QSignalBlocker b(w);
            w->setDate((model().*m).Date.date());
        });
    };

    // Title row
    auto* top = new QHBoxLayout;
    auto* title = label(&TForm1::Label3, "Label3");
    title->setStyleSheet("font-weight: bold; font-size: 16px;");
    title->setCursor(Qt::PointingHandCursor);
    title->installEventFilter(this);
    title_ = title;
    top->addWidget(title, 1);
    top->addWidget(label(&TForm1::Labversao, "Labversao"));
    auto* fechar = new QToolButton;
    fechar->setObjectName("btFechar");
    fechar->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    connect(fechar, &QToolButton::clicked, this, [this] { view_.click({}, [](TForm1& f) { f.btFecharClick(); }); });
    top->addWidget(fechar);

    // Left column: sync button, log, period
    auto* left = new QVBoxLayout;
    auto* sync = button(&TForm1::cxBtn_sync, "cxBtn_sync", {}, {});
    connect(sync, &QPushButton::clicked, this, [this] { view_.sync(); });
    left->addWidget(sync);
    // What runs on the engine and how far it got; hidden when nothing runs.
    auto* busy = new QLabel;
    busy->setObjectName("busyText");
    auto* progress = new QProgressBar;
    progress->setObjectName("busyProgress");
    progress->setTextVisible(false);
    progress->setMaximumHeight(8);
    pullers_.push_back([this, busy, progress] {
        const FormControls& f = model();
        busy->setVisible(!f.BusyText.isEmpty());
        busy->setText(f.BusyText);
        progress->setVisible(!f.BusyText.isEmpty());
        // Without a count yet (0 of 0) the bar only says that something runs.
        progress->setRange(0, f.BusyTotal);
        progress->setValue(f.BusyStep);
    });
    left->addWidget(busy);
    left->addWidget(progress);
    left->addWidget(new QLabel("Logs"));
    auto* log = memo(&TForm1::Memo_log, "Memo_log", true, Qt::AlignHCenter);
    // New lines are appended, not the whole log set again; the box keeps as many as the model
    // (one more block: the empty one after the last line break).
    log->setMaximumBlockCount(int(FormControls::kActivityLogLines) + 1);
    connect(&view_, &FormView::logLine, this, [this, log](const QString& line) {
        QTextCursor end(log->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString(line).replace("\r\n", "\n") + "\n");
        *memoShown_[log] = model().Memo_log.Text;
    });
    left->addWidget(log, 1);
    auto* period = new QFormLayout;
    period->addRow("Endpoint", edit(&TForm1::edtEmpresa, "edtEmpresa"));
    period->addRow(QStringLiteral("Início"), date(&TForm1::MaskInicio, "MaskInicio"));
    period->addRow("Fim", date(&TForm1::MaskFim, "MaskFim"));
    period->addRow(QStringLiteral("Última sincronização"), label(&TForm1::lbDatahora, "lbDatahora"));
    period->addRow(QStringLiteral("Contagem"), label(&TForm1::lbcontagem, "lbcontagem"));
    left->addLayout(period);

    // Tabs
    auto* tabs = new QTabWidget;
    tabs->setObjectName("PageControl1");
    // Every tab in sight at the fixed size: no tab behind scroll arrows.
    tabs->setUsesScrollButtons(false);
    tabs->tabBar()->setExpanding(false);

    auto* cfg = new QWidget;
    auto* cfgL = new QVBoxLayout(cfg);
    for (auto [m, n] : std::initializer_list<std::pair<TCheckBox FormControls::*, const char*>>{
             {&TForm1::chkIniciarWindows, "chkIniciarWindows"},
             {&TForm1::chk_notificacao, "chk_notificacao"},
             {&TForm1::chkSincVendas, "chkSincVendas"},
             {&TForm1::chkSincNFe, "chkSincNFe"},
             {&TForm1::chkVendasApp, "chkVendasApp"},
             {&TForm1::chkPagareReceber, "chkPagareReceber"}}) {
        cfgL->addWidget(check(m, n));
    }
    auto* tipo = new QGroupBox("Tipo");
    auto* tipoL = new QHBoxLayout(tipo);
    tipoL->addWidget(check(&TForm1::chkEstoqueUn, "chkEstoqueUn"));
    tipoL->addWidget(check(&TForm1::chkEstoqueGeral, "chkEstoqueGeral"));
    cfgL->addWidget(tipo);
    cfgL->addWidget(check(&TForm1::chkQualidade, "chkQualidade"));
    cfgL->addWidget(check(&TForm1::chkPeriodo, "chkPeriodo"));
    cfgL->addWidget(label(&TForm1::lb_api, "lb_api"));
    cfgL->addWidget(edit(&TForm1::edt_api, "edt_api"));
    cfgL->addWidget(label(&TForm1::lb_email, "lb_email"));
    cfgL->addWidget(edit(&TForm1::pnEmail, "pnEmail"));
    auto* auto_ = new QGroupBox(QStringLiteral("Sincronizar Automático"));
    auto* autoL = new QHBoxLayout(auto_);
    autoL->addWidget(new QLabel("A CADA"));
    auto* minutos = edit(&TForm1::editMinutos, "editMinutos");
    minutos->setMaxLength(3);
    minutos->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), minutos));
    autoL->addWidget(minutos);
    autoL->addWidget(new QLabel("MINUTOS"));
    // "DESLIGAR" lies over "LIGAR": one place, the upper one shown when both are visible.
    auto* ligar = button(&TForm1::btn_ligar, "btn_ligar", {}, [](TForm1& f) { f.btn_ligarClick(); });
    auto* desligar = button(&TForm1::btnDesligar, "btnDesligar", {}, [](TForm1& f) { f.btnDesligarClick(); });
    pullers_.push_back([this, ligar] {
        if (model().btnDesligar.Visible) ligar->setVisible(false);
    });
    autoL->addWidget(ligar);
    autoL->addWidget(desligar);
    cfgL->addWidget(auto_);
    // The lines go to the activity log, beside the window's other work, and below the button with
    // each verdict marked.
    cfgL->addWidget(
        button(&TForm1::btnTestarConexoes, "btnTestarConexoes", QStringLiteral("Testando as conexões"),
               [](TForm1& f) { f.btnTestarConexoesClick(); }));
    auto* results = new QLabel;
    results->setObjectName("checkResults");
    results->setWordWrap(true);
    results->setTextFormat(Qt::RichText);
    results->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pullers_.push_back([this, results] {
        QString html;
        for (const auto& l : model().CheckResults) {
            html += QStringLiteral("<p><b style=\"color:%1\">%2</b> %3</p>")
                        .arg(l.ok ? QStringLiteral("#1b7a1b") : QStringLiteral("#c00000"),
                             l.ok ? QStringLiteral("&#10004; OK") : QStringLiteral("&#10008; FALHA"),
                             (l.component + ": " + l.text).toHtmlEscaped());
        }
        results->setText(html);
        results->setVisible(!html.isEmpty());
    });
    cfgL->addWidget(results);
    cfgL->addWidget(button(&FormControls::btnGerarDiagnostico, "btnGerarDiagnostico",
                           QStringLiteral("Gerando o diagnóstico"), [](TForm1& f) { f.btnGerarDiagnosticoClick(); }));
    cfgL->addStretch(1);
    // The settings and the check's results outgrow the fixed window: they scroll.
    auto* cfgScroll = new QScrollArea;
    cfgScroll->setObjectName("cfgScroll");
    cfgScroll->setWidgetResizable(true);
    cfgScroll->setFrameShape(QFrame::NoFrame);
    cfgScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cfgScroll->setWidget(cfg);
    tabs->addTab(cfgScroll, QStringLiteral("Configurações"));

    tabs->addTab(memo(&TForm1::Memo1, "Memo1", false), "JSON");

    auto* emp = new QWidget;
    auto* empL = new QVBoxLayout(emp);
    auto* dados = new QGroupBox("Dados da Empresa");
    auto* dadosL = new QFormLayout(dados);
    // The sign-up reads the company row again from the ERP: an edit here would never be sent.
    auto companyField = [&](TEdit FormControls::*m, const char* name) {
        QLineEdit* e = edit(m, name);
        e->setReadOnly(true);
        return e;
    };
    dadosL->addRow("Nome Fantasia", companyField(&TForm1::DBEdit_fantasia, "DBEdit_fantasia"));
    dadosL->addRow(QStringLiteral("Razão Social"), companyField(&TForm1::DBEdit_razao, "DBEdit_razao"));
    dadosL->addRow("CNPJ", companyField(&TForm1::DBEdit_cnpj, "DBEdit_cnpj"));
    dadosL->addRow(QStringLiteral("Responsável pela Empresa"),
                   companyField(&TForm1::DBEdit_responsavel, "DBEdit_responsavel"));
    dadosL->addRow("Email", companyField(&TForm1::DBEdit_email, "DBEdit_email"));
    empL->addWidget(dados);
    empL->addWidget(label(&TForm1::Label4, "Label4"));
    empL->addWidget(edit(&TForm1::edt_api2, "edt_api2"));
    auto* senha = edit(&TForm1::editSenha, "editSenha", [](TForm1& f) { f.editSenhaChange(); });
    senha->setEchoMode(QLineEdit::Password);
    empL->addWidget(senha);
    empL->addWidget(button(&TForm1::cxButton_enviar_empresa, "cxButton_enviar_empresa",
                           QStringLiteral("Enviando os dados da empresa"),
                           [](TForm1& f) { f.cxButton_enviar_empresaClick(); }));
    empL->addStretch(1);
    tabs->addTab(emp, "Empresa");

    auto* loja = new QWidget;
    auto* lojaL = new QVBoxLayout(loja);
    lojaL->addWidget(check(&TForm1::chkCatalogo, "chkCatalogo"));
    lojaL->addWidget(label(&TForm1::labmensagem, "labmensagem"));
    auto* status = label(&TForm1::Label10, "Label10");
    pullers_.push_back([this, status] {
        status->setStyleSheet(model().Label10FontColor.isEmpty() ? QString()
                                                                 : "color: " + model().Label10FontColor + ";");
    });
    lojaL->addWidget(status);
    lojaL->addStretch(1);
    tabs->addTab(loja, "Loja");

    // What `velorix --status` prints, refreshed after every cycle and store tick.
    auto* statusBox = new QPlainTextEdit;
    statusBox->setObjectName("Status");
    statusBox->setReadOnly(true);
    statusBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    statusBox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pullers_.push_back([this, statusBox, shown = std::make_shared<QStringList>()] {
        if (model().StatusLines == *shown) return;
        *shown = model().StatusLines;
        statusBox->setPlainText(shown->join('\n'));
    });
    tabs->addTab(statusBox, "Status");

    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(tabs, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(body, 1);

    // Tray menu
    pmMenu_ = new QMenu(this);
    pmMenu_->setObjectName("pmMenu");
    auto* restaurar = pmMenu_->addAction(QStringLiteral("Restaurar Aplicação"));
    restaurar->setObjectName("RestaurarAplicao1");
    // Reads the company row again: a job of the engine.
    connect(restaurar, &QAction::triggered, this,
            [this] { view_.click(QStringLiteral("Lendo a empresa"), [](TForm1& f) { f.RestaurarAplicao1Click(); }); });
    pmMenu_->addSeparator();
    SairdaAplicao1_ = pmMenu_->addAction(model().SairdaAplicao1Caption);
    SairdaAplicao1_->setObjectName("SairdaAplicao1");
    // Both end the program from here, without waiting for a job running on the engine.
    connect(SairdaAplicao1_, &QAction::triggered, this, [this] {
        hide();
        view_.terminate();
    });
    pmMenu_->addAction(QString());
    auto* forca = pmMenu_->addAction(QStringLiteral("Força Fechamento"));
    forca->setObjectName("ForaFechamento1");
    connect(forca, &QAction::triggered, this, [this] { view_.terminate(); });

    connect(&view_, &FormView::stateChanged, this, &MainWindow::refresh);
    connect(&view_, &FormView::windowStateRequested, this, &MainWindow::applyWindowState);
    connect(&view_, &FormView::closeRequested, this, [this] { hide(); });
    setWindowTitle(model().Caption);
    refresh();
}

void MainWindow::refresh() {
    for (auto& p : pullers_) p();
    SairdaAplicao1_->setText(model().SairdaAplicao1Caption);
    setWindowTitle(model().Caption);
}

void MainWindow::applyWindowState() {
    applying_ = true;
    if (model().Visible && model().Minimized) {
        // Where there is no tray, out of the way means minimised, still on the taskbar.
        showMinimized();
    } else if (model().Visible) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
    applying_ = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A click on the title sends the shown summary document again.
    if (watched == title_ && event->type() == QEvent::MouseButtonRelease) {
        view_.click(QStringLiteral("Enviando o resumo"), [](TForm1& f) { f.Label3Click(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !applying_) {
        if (windowState() & Qt::WindowMinimized)
            view_.click({}, [](TForm1& f) { f.ApplicationEvents1Minimize(); });
        else if (isVisible())
            view_.edit([](FormControls& f) { f.Minimized = false; });  // brought back from the taskbar
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The frame has no close button; a close from elsewhere (the session ending) ends the program.
    event->accept();
    view_.terminate();
}

}  // namespace velorix::shell
