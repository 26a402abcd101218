#pragma once
// The log text of an exception caught by one of the application's outermost
// guards. Each guard logs it itself, so that the line names the guard.
#include <QString>

#include <exception>

inline QString applicationErrorText(const std::exception& error)
{
    return QString("Application error: %1\n").arg(QString::fromLocal8Bit(error.what()));
}
