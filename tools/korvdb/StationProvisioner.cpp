#include "StationProvisioner.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/DatabaseCreator.h"
#include "security/PasswordVerifier.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Runs statements with bound values on a connection of its own, each committed at once.
bool execute(const DatabaseLocation &location, const QList<QPair<QString, QVariantList>> &statements, QString *error)
{
    const QString name = QStringLiteral("korvdb-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        location.applyTo(db);
        ok = db.open();
        if (!ok && error)
            *error = db.lastError().text();
        for (const auto &[sql, values] : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant &value : values)
                query.addBindValue(value);
            ok = query.exec();
            if (!ok && error)
                *error = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool writeParameters(const DatabaseLocation &location, const StationSpec &spec, QString *error)
{
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("pID_UNIDADE"), QString::number(spec.unitId)},
        {QStringLiteral("pCD_KEY_UNIDADE"), spec.unitKey},
        {QStringLiteral("pID_UNIDADE_DATABASE"), QString::number(spec.unitDatabaseId)},
        {QStringLiteral("pNM_UNIDADE"), spec.unitName},
        {QStringLiteral("pID_EMPRESA"), QString::number(spec.companyId)},
        {QStringLiteral("pNM_EMPRESA"), spec.companyName},
        {QStringLiteral("pID_UNIDADE_ESTACAO"), QString::number(spec.stationId)},
        {QStringLiteral("pCD_KEY_UNIDADE_ESTACAO"), spec.stationKey},
    };
    QList<QPair<QString, QVariantList>> statements;
    for (const auto &row : rows)
        statements.append({QStringLiteral("UPDATE OR INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) "
                                          "VALUES (?, ?) MATCHING (ID_PARAMETRO)"),
                           {row.first, row.second}});
    return execute(location, statements, error);
}

} // namespace

QStringList StationProvisioner::validate(const StationSpec &spec)
{
    QStringList problems;
    if (spec.iniPath.trimmed().isEmpty())
        problems << QStringLiteral("Informe o arquivo de configuração (--ini).");
    if (spec.databasePath.trimmed().isEmpty())
        problems << QStringLiteral("Informe o caminho da base de dados (--db).");
    const auto positive = [&problems](int value, const char *option) {
        if (value <= 0)
            problems << QStringLiteral("%1 deve ser um número inteiro maior que zero.").arg(QLatin1String(option));
    };
    positive(spec.unitId, "--unit-id");
    positive(spec.unitDatabaseId, "--unit-db-id");
    positive(spec.companyId, "--company-id");
    positive(spec.stationId, "--station-id");
    const auto required = [&problems](const QString &value, const char *option) {
        if (value.trimmed().isEmpty())
            problems << QStringLiteral("%1 não pode ficar vazio.").arg(QLatin1String(option));
    };
    required(spec.unitKey, "--unit-key");
    required(spec.unitName, "--unit-name");
    required(spec.companyName, "--company-name");
    required(spec.stationKey, "--station-key");
    required(spec.stationName, "--station-name");
    for (const QString &value : {spec.iniPath, spec.host, spec.databasePath, spec.databaseUser, spec.unitKey,
                                 spec.unitName, spec.companyName, spec.stationKey, spec.stationName})
        if (hasControlCharacters(value)) {
            problems << QStringLiteral("Os valores não podem conter quebras de linha nem caracteres de controle.");
            break;
        }
    if (spec.unitKey.size() > 300 || spec.unitName.size() > 300 || spec.companyName.size() > 300
        || spec.stationKey.size() > 300)
        problems << QStringLiteral("Os valores gravados na base de dados têm no máximo 300 caracteres.");
    return problems;
}

bool StationProvisioner::provision(const StationSpec &spec, QString *error)
{
    const QStringList problems = validate(spec);
    if (!problems.isEmpty()) {
        if (error)
            *error = problems.join(QLatin1Char('\n'));
        return false;
    }

    const ConfigFile ini(spec.iniPath);
    DatabaseLocation location;
    location.host = spec.host.trimmed();
    location.path = location.host.isEmpty() ? QFileInfo(spec.databasePath).absoluteFilePath() : spec.databasePath;
    location.user = spec.databaseUser.isEmpty() ? InstallSettings::load(ini).databaseUser : spec.databaseUser;
    location.password = spec.storePassword ? spec.databasePassword
                                           : SecretStore(spec.iniPath).read(QString::fromLatin1(SecretStore::DatabasePassword));

    if (location.host.isEmpty() && QFileInfo::exists(location.path) && !spec.overwrite) {
        if (error)
            *error = QStringLiteral("A base de dados %1 já existe; use --force para recriá-la.").arg(location.path);
        return false;
    }
    if (spec.overwrite && !DatabaseCreator::drop(location, error))
        return false;
    if (!DatabaseCreator::createWithSchema(location, error))
        return false;
    if (!writeParameters(location, spec, error))
        return false;

    const QString info = QStringLiteral("InfoDispositivo");
    const QString database = QStringLiteral("Database");
    bool written = ini.writeInteger(info, QStringLiteral("ID_UNIDADE_ESTACAO"), spec.stationId)
                   && ini.writeString(info, QStringLiteral("CD_KEY_UNIDADE_ESTACAO"), spec.stationKey)
                   && ini.writeString(info, QStringLiteral("NM_ESTACAO"), spec.stationName)
                   && ini.writeString(database, QStringLiteral("HostDB"), location.host)
                   && ini.writeString(database, QStringLiteral("PathDB"), location.path);
    if (written && !spec.databaseUser.isEmpty())
        written = ini.writeString(QString::fromLatin1(InstallSettings::Section), QStringLiteral("DatabaseUser"),
                                  spec.databaseUser);
    if (written && spec.storePassword)
        written = SecretStore(spec.iniPath).write(QString::fromLatin1(SecretStore::DatabasePassword),
                                                  spec.databasePassword);
    if (!written) {
        if (error)
            *error = QStringLiteral("Não foi possível gravar o arquivo de configuração %1.").arg(spec.iniPath);
        return false;
    }
    return true;
}

bool StationProvisioner::addUser(const LocalUserSpec &user, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (user.userId <= 0)
        return fail(QStringLiteral("--id deve ser um número inteiro maior que zero."));
    if (user.email.trimmed().isEmpty() || user.email != user.email.trimmed() || hasControlCharacters(user.email))
        return fail(QStringLiteral("--email deve ser um e-mail sem espaços nas pontas."));
    if (user.password.isEmpty())
        return fail(QStringLiteral("A senha não pode ficar vazia."));
    const QString verifier = PasswordVerifier::make(user.password);
    if (verifier.isEmpty())
        return fail(QStringLiteral("Não foi possível gerar o verificador da senha."));
    DatabaseLocation location = DatabaseLocation::fromIni(user.iniPath);
    if (location.path.isEmpty())
        return fail(QStringLiteral("O arquivo %1 não indica a base de dados (Database/PathDB).").arg(user.iniPath));
    return execute(location,
                   {{QStringLiteral("UPDATE OR INSERT INTO USUARIO (ID_USUARIO_UNIDADE, DS_EMAIL, NM_USUARIO, DS_SENHA, "
                                    "OP_STATUS, DT_ADD, DT_UPDATE) VALUES (?, ?, ?, ?, ?, CURRENT_TIMESTAMP, "
                                    "CURRENT_TIMESTAMP) MATCHING (ID_USUARIO_UNIDADE)"),
                     {user.userId, user.email, user.name, verifier, user.active ? 1 : 0}}},
                   error);
}
