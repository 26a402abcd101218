// The readers keep no shared state: reads in several threads at once give
// what one thread alone gives (the engine's progress watcher reads reports
// while the main thread reads others).
#include "CHIntent.h"
#include "SandboxPaths.h"

#include <QFile>
#include <gmock/gmock.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QString fixtureText(const char* name)
{
    QFile f(kavotest::fixture(QStringLiteral("records/") + QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

TEST(RecordThreads, ConcurrentReadsAgreeWithASingleRead)
{
    const QString json = fixtureText("taskqueue-expanded.json");
    const QString xml = fixtureText("combined-report.xml");
    const QString jsonExpected = CHIntent::toHIntentFromJson(json)->toJsonFromHIntent();
    const QString xmlExpected = CHIntent::toHIntentFromNormalXML(xml)->toJsonFromHIntent();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread works on its own copies of the texts.
            const QString myJson(json.constData(), json.size());
            const QString myXml(xml.constData(), xml.size());
            for (int i = 0; i < 50; ++i) {
                const HSharedPtr j = CHIntent::toHIntentFromJson(myJson);
                const HSharedPtr x = CHIntent::toHIntentFromNormalXML(myXml);
                if (!j || !x || j->toJsonFromHIntent() != jsonExpected || x->toJsonFromHIntent() != xmlExpected)
                    ++mismatches;
                if ((i + t) % 7 == 0) {
                    QScopedPointer<CHIntent> made(CHIntent::factory("CKavoVantorDetails", true));
                    if (!made || !made->isActiveRecord())
                        ++mismatches;
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
