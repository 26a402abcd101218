// Task-queue items and component repository entries from arbitrary
// controller JSON, as the adapter's answers give them: the readers never
// crash, set only members of the kinds they promise, and a record masked for
// the log never shows its configuration.
#include "CVantorUpdateTask.h"
#include "RecordMask.h"

#include "CHIntent.h"

#include <QMetaType>

#include <cstdint>
#include <cstdlib>

namespace {

void expectKind(const CHIntent& record, const char* member, int kind)
{
    if (record.hasMember(QLatin1String(member)) && record.type(QLatin1String(member)) != kind)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QSharedPointer<CHIntent> answer = CHIntent::toHIntentFromJson(text);
    if (!answer)
        return 0;
    const QSharedPointer<CHIntent> item = CVantorUpdateTask::itemRecordFrom(*answer);
    if (!item)
        abort();
    expectKind(*item, "state", QMetaType::LongLong);
    expectKind(*item, "waittimeseconds", QMetaType::LongLong);
    expectKind(*item, "updatableby", QMetaType::QStringList);
    expectKind(*item, "command", QMetaType::QString);
    QSharedPointer<CHIntent> component(new CHIntent(QString()));
    CVantorUpdateTask::componentRecordFrom(*answer, *component);
    expectKind(*component, "sizebytes", QMetaType::LongLong);
    expectKind(*component, "activates", QMetaType::LongLong);
    expectKind(*component, "updatableby", QMetaType::QStringList);
    expectKind(*component, "executionparameters", QMetaType::QString);
    item->amm(QStringLiteral("component"), component, false);
    // The secret shows no more often than it does once the configuration is
    // gone (another member may hold the same text).
    bool ok = false;
    const QString secret = component->gs(QStringLiteral("configuration"), ok);
    if (ok && !secret.isEmpty()) {
        const int masked = RecordMask::loggable(*item).count(secret);
        component->amm(QStringLiteral("configuration"), QString());
        if (masked > RecordMask::loggable(*item).count(secret))
            abort();
    }
    return 0;
}
