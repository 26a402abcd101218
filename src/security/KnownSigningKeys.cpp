/*
 * Derives from one table of keys the names and patterns by which they are found: as a resource, as
 * an installed package and in a signature line. The IDs are brought to the letter case of each
 * place, since the patterns match case-sensitively. The key list and the signature pattern are
 * built once, on first use.
 */
#include "KnownSigningKeys.h"

#include "GlobalConstants.h"

#include <QVector>

#include "KnownSigningKeyTable.h"

namespace KnownSigningKeys {

const QVector<KnownSigningKey>& all()
{
    static const QVector<KnownSigningKey> keys(std::begin(kKnownSigningKeyTable), std::end(kKnownSigningKeyTable));
    return keys;
}

QString resourceName(const KnownSigningKey& key)
{
    return QString::fromLatin1(key.id).toUpper() + QStringLiteral(".pub");
}

QString installedName(const KnownSigningKey& key)
{
    return GPG_GPGKEY + QLatin1Char('-') + QString::fromLatin1(key.id).toLower() + QLatin1Char('-')
           + QString::fromLatin1(key.stamp);
}

QRegularExpression installedExpression(const KnownSigningKey& key)
{
    return QRegularExpression(GPG_GPGKEY + QLatin1Char('-') + QString::fromLatin1(key.id).toLower()
                              + QStringLiteral("-[a-zA-Z0-9]{8}"));
}

const QRegularExpression& signatureExpression()
{
    static const QRegularExpression expression = [] {
        QStringList ids;
        for (const KnownSigningKey& key : all())
            ids << QString::fromLatin1(key.id).toLower();
        // With IDs "aa" and "bb" the group would read (aa|bb); one match thus covers the whole
        // table.
        return QRegularExpression(QStringLiteral("Key ID [a-zA-Z0-9]{8}(%1)").arg(ids.join(QLatin1Char('|'))));
    }();
    return expression;
}

} // namespace KnownSigningKeys
