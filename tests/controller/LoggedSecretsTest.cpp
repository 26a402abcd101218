// A change the controller refuses has its body logged: a baseline URL in the
// settings PUT and a media image URL in the virtual-media PATCH, each
// answered 500, show their host and path but no part of the password,
// whatever characters it holds, in the log, on the console or in any file
// under /var/tmp/kavo.
#include "ControllerTest.h"

#include "GlobalConstants.h"

#include <QDirIterator>

#include <functional>

using namespace kavotest;

namespace {

const char* const kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";

class LoggedSecrets : public ControllerTest
{
protected:
    // The logged bodies of failed changes, in the order written.
    static QStringList loggedBodies()
    {
        const QString start = squeezed("Content provided for the Transaction is :");
        QStringList bodies;
        for (const kavotest::LogEntry& e : kavotest::logEntries())
            if (squeezed(e.message).startsWith(start))
                bodies << squeezed(e.message).mid(start.size());
        return bodies;
    }

    // Every file under the program's temporary folder, whole and without
    // white space, so that a log line's cut cannot part a secret.
    static QString temporaryFiles()
    {
        QByteArray all;
        QDirIterator it("/var/tmp/kavo", QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return squeezed(QString::fromUtf8(all));
    }

    // What `action` prints on standard output and standard error.
    static std::string console(const std::function<void()>& action)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        action();
        std::fflush(stdout);
        std::fflush(stderr);
        const std::string out = testing::internal::GetCapturedStdout();
        return squeezed(QString::fromStdString(out + testing::internal::GetCapturedStderr())).toStdString();
    }
};

} // namespace

TEST_F(LoggedSecrets, NoPartOfAPasswordInAFailedChangeShows)
{
    // Each password is "Left<n>", the character that cut the old masking
    // short, and "Right<n>": neither half may show anywhere. A blank in the
    // image URL keeps the media request from being sent at all, since it
    // would break the request line; the settings PUT carries it in its body.
    const struct
    {
        const char* name;
        const char* special;
        bool imageSent;
    } cases[] = {
        {"blank", " ", false}, {"quote", "\"", true}, {"backslash", "\\", true}, {"at", "@", true},
        {"slash", "/", true}, {"colon", ":", true}, {"outside ASCII", "\xc3\xbc\xe2\x82\xac", true},
    };
    m_sim.script("PUT", kSettings, 500, "{}", -1);
    m_sim.script("PATCH", kDvd, 500, "{}", -1);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString left = QString("Left%1").arg(n);
        const QString right = QString("Right%1").arg(n);
        const QString url =
            "https://admin:" + left + QString::fromUtf8(c.special) + right + "@depot.example/bundles/b.iso";
        const int logged = loggedBodies().size();
        const std::string printed = console([&] {
            CHIntent settings;
            settings.amm("BaselineURI", url);
            EXPECT_NE(m_session.adapter().putPatch(&settings, ZORBTOOLS_SETTINGS_NS, REST_PUT, QString()), RC_OK);
            EXPECT_NE(m_session.adapter().mountISOViaVantor(url, "DVD"), RC_OK);
        });
        // The bodies sent were logged, the URL's host and path readable.
        const QStringList bodies = loggedBodies().mid(logged);
        ASSERT_FALSE(bodies.filter("BaselineURI").isEmpty());
        ASSERT_EQ(bodies.filter("Image").isEmpty(), !c.imageSent);
        for (const QString& body : bodies)
            EXPECT_TRUE(body.contains("https://<********>@depot.example/bundles/b.iso")) << body.toStdString();
        const QString files = temporaryFiles();
        for (const QString& half : {left, right}) {
            EXPECT_FALSE(files.contains(half)) << half.toStdString();
            EXPECT_EQ(printed.find(half.toStdString()), std::string::npos) << half.toStdString();
        }
    }
}
