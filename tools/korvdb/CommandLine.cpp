/*
 * Turns the argument list into parsed option state, or into a one-sentence error in Portuguese
 * when parsing fails. A single option table built in the constructor feeds the Qt parser, the
 * error search and the option lines of the help text, so the three stay in step. A failed parse is
 * reported through the return value and m_error, and the process is not ended here. The help query
 * reads parser state, so it has meaning only after parse() has run.
 */
#include "korvdb/CommandLine.h"

#include "text/OptionHelp.h"

namespace {

// Written by hand, unlike the option lines that helpText() appends from the table. A new command
// has to be described here as well.
const QString kUsage =
    QStringLiteral("Uso: korvdb COMANDO [opções]\n"
                   "\n"
                   "Prepara uma estação do KORVCon: cria a base de dados local a partir do esquema, grava os\n"
                   "parâmetros da unidade e da estação e as seções InfoDispositivo e Database do arquivo INI.\n"
                   "\n"
                   "Comandos:\n"
                   "  create          cria e provisiona a base da estação\n"
                   "                  korvdb create --ini ARQ --db CAMINHO --unit-id N ...\n"
                   "  add-user        grava um usuário local (a senha vem da entrada padrão)\n"
                   "                  korvdb add-user --ini ARQ --id N --email E [--name NOME] [--inactive]\n"
                   "  pending-orders  lista os pedidos que ainda não foram aceitos pelo serviço web (só leitura)\n"
                   "                  korvdb pending-orders --ini ARQ\n"
                   "  demo-orders     grava os pedidos de demonstração\n"
                   "                  korvdb demo-orders --ini ARQ [--day AAAA-MM-DD]\n"
                   "  verificar       verifica a estação: arquivos, base de dados, serviço web, relógio,\n"
                   "                  servidor de arquivos, atualização (saída: 0 sem falha, 1 com falha)\n"
                   "                  korvdb verificar --ini ARQ\n"
                   "  diagnostico     gera o arquivo de diagnóstico para o suporte (zip sem senhas nem chaves)\n"
                   "                  korvdb diagnostico --ini ARQ --saida ARQUIVO.zip\n");

// The option as written on the command line: "--ini", "-h".
QString written(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

CommandLine::CommandLine()
{
    // An entry with a third string takes a value, and that string is its placeholder; an entry
    // without one is a plain flag. describeFailure() relies on this distinction. The list is kept
    // as a member because QCommandLineParser offers no way to read its options back.
    m_options = {
        OptionHelp::helpOption(),
        {QStringLiteral("ini"), QStringLiteral("arquivo INI da estação (KORVCon.ini)"), QStringLiteral("arquivo")},
        {QStringLiteral("db"), QStringLiteral("caminho da base de dados"), QStringLiteral("caminho")},
        {QStringLiteral("host"), QStringLiteral("servidor Firebird (vazio: base local, motor embutido)"),
         QStringLiteral("host")},
        {QStringLiteral("user"), QStringLiteral("usuário do Firebird (padrão SYSDBA)"), QStringLiteral("usuario")},
        {QStringLiteral("password-stdin"),
         QStringLiteral("lê a senha do Firebird da entrada padrão e a guarda no arquivo de segredos")},
        {QStringLiteral("unit-id"), QStringLiteral("id da unidade"), QStringLiteral("N")},
        {QStringLiteral("unit-key"), QStringLiteral("chave da unidade"), QStringLiteral("texto")},
        {QStringLiteral("unit-db-id"), QStringLiteral("id da base da unidade"), QStringLiteral("N")},
        {QStringLiteral("unit-name"), QStringLiteral("nome da unidade"), QStringLiteral("texto")},
        {QStringLiteral("company-id"), QStringLiteral("id da empresa"), QStringLiteral("N")},
        {QStringLiteral("company-name"), QStringLiteral("nome da empresa"), QStringLiteral("texto")},
        {QStringLiteral("station-id"), QStringLiteral("número da estação"), QStringLiteral("N")},
        {QStringLiteral("station-key"), QStringLiteral("chave da estação"), QStringLiteral("texto")},
        {QStringLiteral("station-name"), QStringLiteral("nome da estação"), QStringLiteral("texto")},
        {QStringLiteral("force"), QStringLiteral("recria a base de dados se ela já existir (apaga os dados)")},
        {QStringLiteral("id"), QStringLiteral("add-user: id do usuário na unidade"), QStringLiteral("N")},
        {QStringLiteral("email"), QStringLiteral("add-user: e-mail de acesso"), QStringLiteral("email")},
        {QStringLiteral("name"), QStringLiteral("add-user: nome do usuário"), QStringLiteral("nome")},
        {QStringLiteral("inactive"), QStringLiteral("add-user: grava o usuário como inativo")},
        {QStringLiteral("day"), QStringLiteral("demo-orders: dia dos pedidos (padrão: hoje)"),
         QStringLiteral("AAAA-MM-DD")},
        {QStringLiteral("saida"), QStringLiteral("diagnostico: arquivo zip a gravar"), QStringLiteral("arquivo")},
    };
    // The parser accepts a given option name only once, so names in the table must be unique.
    m_parser.addOptions(m_options);
    m_parser.addPositionalArgument(QStringLiteral("comando"), QString());
    // "-bogus" is one unknown option, not five unknown letters.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// Checks syntax only: the options of one command are accepted with another, so "create --day X"
// parses, and values such as ids remain unchecked text.
bool CommandLine::parse(const QStringList &arguments)
{
    // Keeps the message of an earlier failed call from outliving a later success.
    m_error.clear();
    if (m_parser.parse(arguments))
        return true;
    m_error = describeFailure(arguments);
    return false;
}

bool CommandLine::helpRequested() const
{
    return m_parser.isSet(QStringLiteral("help"));
}

// Must follow a failed m_parser.parse() on the same arguments, since it combines the parser's
// unknown names with a second walk over the list. The first problem found in that walk decides the
// message.
QString CommandLine::describeFailure(const QStringList &arguments) const
{
    // These names come without dashes, so written() puts them back: "-bogus" is stored as "bogus"
    // and shown as "--bogus".
    const QStringList unknown = m_parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const QString &name : unknown)
            names << written(name);
        return (names.size() == 1 ? QStringLiteral("opção desconhecida: ") : QStringLiteral("opções desconhecidas: "))
               + names.join(QStringLiteral(", ")) + QStringLiteral(" (korvdb --help mostra as opções).");
    }
    // The parser's other complaints: an option that needs a value came last, or one that
    // takes none was given one ("--force=sim").
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Everything after a bare "--" is positional, even if it starts with a dash.
        if (argument == QStringLiteral("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool hasValue = equals >= 0;
        // "--force=sim" gives "force=sim", cut at index 5 to "force", which can then match the
        // table.
        if (hasValue)
            name.truncate(equals);
        for (const QCommandLineOption &option : m_options) {
            if (!option.names().contains(name))
                continue;
            const bool takesValue = !option.valueName().isEmpty();
            // A value may also be the next argument, so it is missing only when nothing follows: a
            // final "--ini" yields "--ini arquivo" as the hint, while "--ini=" counts as having an
            // empty value.
            if (takesValue && !hasValue && i + 1 == arguments.size())
                return QStringLiteral("a opção %1 precisa de um valor (%1 %2).").arg(written(name), option.valueName());
            if (!takesValue && hasValue)
                return QStringLiteral("a opção %1 não recebe valor.").arg(written(name));
        }
    }
    // Fallback that guarantees a non-empty message whenever parse() returns false.
    return QStringLiteral("argumentos inválidos (korvdb --help mostra as opções).");
}

QString CommandLine::helpText() const
{
    return kUsage + QStringLiteral("\nOpções:\n") + OptionHelp::optionLines(m_options);
}
