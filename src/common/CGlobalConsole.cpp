// The console: output lines, masked input, pauses.
#include "CGlobal.h"

#include "CClock.h"
#include "RetCode.h"

#include <QLocale>
#include <QTextCodec>
#include <QTime>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

void CGlobal::printOnConsole(const QString& text, bool newLine)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    if (newLine)
        std::fputc('\n', stdout);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void CGlobal::printOnConsoleT(const QString& text)
{
    printOnConsole(QLocale::c().toString(QTime::currentTime(), QStringLiteral("hh:mm:ss:zzz"))
                       + QStringLiteral("::") + text,
                   true);
}

int CGlobal::sleep(int milliseconds)
{
    // Through the process clock, so that tests scale every pause. The clock's
    // sleep resumes after a signal, so the whole time always passes.
    CClock::sleepMs(milliseconds);
    return RC_OK;
}

int CGlobal::getch()
{
    // Line mode and echo are off for one key press only; when standard input
    // is not a terminal the settings calls fail harmlessly.
    struct termios saved;
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        struct termios raw = saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    const int key = std::getchar();
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return key;
}

QString CGlobal::getContentFromConsole(const QString& prompt, bool echo)
{
    // Without echo the terminal echoes nothing from before the prompt to the
    // end of the line: keys typed ahead, or between two key reads, would
    // otherwise show (a password on the screen).
    struct termios saved;
    const bool silenced = !echo && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (silenced) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    printOnConsole(prompt, true);
    std::fflush(stdout);
    QByteArray typed;
    for (;;) {
        const int key = getch();
        if (key == EOF)
            break;
        if (key == '\n') {
            std::fputc('\n', stdout);
            std::fflush(stdout);
            break;
        }
        if (key == 127) {
            if (!typed.isEmpty()) {
                typed.chop(1);
                if (echo) {
                    std::fputs("\b \b", stdout);
                    std::fflush(stdout);
                }
            }
            continue;
        }
        typed.append(char(key));
        if (echo) {
            std::fputc(key, stdout);
            std::fflush(stdout);
        }
    }
    if (silenced)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    const int end = typed.indexOf('\0');
    // Keys arrive as the terminal's UTF-8 bytes; a password with characters
    // outside ASCII must reach the controller as typed.
    const QString text = QString::fromUtf8(typed.constData(), end < 0 ? typed.size() : end);
    typed.fill(0);  // a password is not left in freed memory
    return text;
}

QString CGlobal::getPassword(const QString& prompt)
{
    const QString shown = prompt.isEmpty() ? QStringLiteral("Password: ") : prompt;
    return getContentFromConsole(shown, false).trimmed();
}
