#include "shell/CommandLine.h"

#include "base/VisibleText.h"
#include "shell/Principal.h"

#include <QRegularExpression>

namespace velorix::shell {

namespace {

struct OptionText {
    QStringList names;
    QString valueName;  // empty: a flag
    QString help;
};

const QList<OptionText>& Options() {
    static const QList<OptionText> options = {
        {{"h", "help"}, {}, QStringLiteral("Mostra esta ajuda e termina.")},
        {{"v", "version"}, {}, QStringLiteral("Mostra a versão e termina.")},
        {{"dir"},
         QStringLiteral("pasta"),
         QStringLiteral("Lê Banco.ini e app.ini de <pasta> no lugar da pasta padrão (~/.config/velorix num "
                        "programa instalado); o log e o status ficam em <pasta>/log.")},
        {{"sync-once"},
         {},
         QStringLiteral("Inicia sem janela, roda um ciclo de sincronização e termina (0 quando o painel aceitou "
                        "o envio do resumo).")},
        {{"print-summary"}, {}, QStringLiteral("Monta o documento de resumo a partir do banco do ERP e o imprime.")},
        {{"store-once"},
         {},
         QStringLiteral("Verifica uma vez os pedidos da loja virtual e envia o estoque, e termina (0 quando as "
                        "duas coisas terminaram sem erro).")},
        {{"headless"},
         {},
         QStringLiteral("Roda a sincronização automática sem janela até receber SIGTERM ou SIGINT (o serviço "
                        "velorix.service). Precisa de ligado=S no app.ini.")},
        {{"full-history"},
         {},
         QStringLiteral("Com --sync-once: marca \"Enviar Completo\" (envios detalhados de todo o histórico).")},
        {{"status"},
         {},
         QStringLiteral("Mostra a última tentativa, o último sucesso e a última falha de cada rotina, o próximo "
                        "ciclo e onde está o log (0: o último trabalho não teve falha; 1: algo falhou; 2: nada "
                        "registrado ainda).")},
        {{"check"},
         {},
         QStringLiteral("Testa as conexões com as configurações como estão: o banco do ERP (Banco.ini, a "
                        "empresa e o CNPJ), o painel web (nome, conexão, TLS e certificado; nada é enviado), o "
                        "banco da loja quando \"Ativar Catalogo\" está marcado, e o relógio contra o do painel. "
                        "Uma linha por teste, OK ou FALHA com o motivo (0: todos passaram; 1: algum falhou).")},
        {{"diagnostics"},
         QStringLiteral("arquivo"),
         QStringLiteral("Grava <arquivo> (.tar.gz) para o suporte: os logs, o status, Banco.ini e app.ini sem as "
                        "senhas, a saída de --check e as versões do programa e das bibliotecas (0 quando "
                        "gravado).")},
        {{"trace-countdown"},
         {},
         QStringLiteral("Com --headless: escreve o texto da contagem regressiva em stderr quando ele muda "
                        "(para medições).")},
    };
    return options;
}

QString Spelled(const OptionText& o) {
    QStringList names;
    for (const QString& n : o.names) names << (n.size() == 1 ? "-" : "--") + n;
    QString text = names.join(", ");
    if (!o.valueName.isEmpty()) text += " <" + o.valueName + ">";
    return text;
}

// Words wrapped at `width` columns, each line after the first indented by `indent`.
QString Wrapped(const QString& text, int indent, int width) {
    QString out, line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            out += line + '\n' + QString(indent, ' ');
            line.clear();
        }
        line += (line.isEmpty() ? "" : " ") + word;
    }
    return out + line;
}

}  // namespace

void AddOptions(QCommandLineParser& parser) {
    for (const OptionText& o : Options()) parser.addOption(QCommandLineOption(o.names, o.help, o.valueName));
}

QString ParseArguments(QCommandLineParser& parser, const QStringList& arguments) {
    if (parser.parse(arguments)) return {};
    // Qt's own texts are English; the same complaints in the technician's language.
    QString why;
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList spelled;
        for (const QString& n : unknown) spelled << (n.size() == 1 ? "-" : "--") + n;
        why =
            (unknown.size() == 1 ? QStringLiteral("opção desconhecida: ") : QStringLiteral("opções desconhecidas: ")) +
            spelled.join(", ");
    } else {
        const QRegularExpressionMatch m = QRegularExpression("'([^']*)'").match(parser.errorText());
        const QString option = m.hasMatch() ? m.captured(1) : QString();
        if (parser.errorText().startsWith("Missing value"))
            why = QStringLiteral("falta o valor depois de %1").arg(option);
        else if (parser.errorText().startsWith("Unexpected value"))
            why = QStringLiteral("%1 não aceita valor").arg(option);
        else
            why = QStringLiteral("linha de comando inválida (%1)").arg(parser.errorText());
    }
    return QStringLiteral("velorix: %1. As opções estão em velorix --help.").arg(why);
}

QString HelpText() {
    constexpr int kColumn = 28, kWidth = 100;
    QString text = QStringLiteral("Uso: velorix [opções]\n") +
                   Wrapped(QStringLiteral("Velorix: envia os dados do ERP da loja ao painel web e liga o ERP à loja "
                                          "virtual. Sem opções, abre o programa na bandeja do sistema."),
                           0, kWidth) +
                   QStringLiteral("\n\nOpções:\n");
    for (const OptionText& o : Options()) {
        const QString spelled = "  " + Spelled(o);
        text += spelled.size() + 2 <= kColumn ? spelled.leftJustified(kColumn) : spelled + '\n' + QString(kColumn, ' ');
        text += Wrapped(o.help, kColumn, kWidth) + '\n';
    }
    return text;
}

void PrintLine(FILE* out, const QString& line) {
    std::fprintf(out, "%s\n", base::VisibleText(line).toUtf8().constData());
    std::fflush(out);
}

QString AlreadyRunningMessage(qint64 pid) {
    const QString who = pid > 0 ? QStringLiteral(" (pid %1)").arg(pid) : QString();
    return QStringLiteral(
               "O Velorix já está em execução%1: esta cópia termina sem fazer nada. Use a cópia que está "
               "rodando (o serviço: systemctl --user status velorix; o programa: o ícone na bandeja), ou "
               "encerre-a antes de iniciar outra (systemctl --user stop velorix, ou \"Sair da Aplicação\" no "
               "menu da bandeja).")
        .arg(who);
}

QString AutoSyncOffMessage(const QString& appIniPath) {
    return QStringLiteral(
               "A sincronização automática está desligada (chave ligado do app.ini diferente de S): sem janela "
               "não há o que fazer, e o programa termina. Para ligar, grave ligado=S na seção [config] de %1 "
               "(ou use o botão LIGAR na janela) e inicie de novo: systemctl --user restart velorix.")
        .arg(appIniPath);
}

bool TakeInstanceLock(platform::Platform& platform, bool askForWindow) {
    if (!platform.singleInstance->isAlreadyRunning(QString::fromLatin1(TForm1::UniqueMutexName))) return true;
    if (askForWindow && platform.instanceChannel)
        platform.instanceChannel->requestShow(QString::fromLatin1(TForm1::UniqueMutexName));
    PrintLine(stderr, AlreadyRunningMessage(platform.singleInstance->holderPid()));
    return false;
}

}  // namespace velorix::shell
