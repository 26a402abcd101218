// The baseline of the start-up benchmark: the least a Qt console program
// does to start, print one line and exit.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::puts("Integrated Kavo Tools version 2.4.0.0 \"55\"");
    return 0;
}
