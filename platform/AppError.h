#pragma once

#include <QString>

#include <stdexcept>

/**
 * A failure that an error trap reports: a number in the style of the runtime's error codes
 * (5 invalid argument, 13 type mismatch, 53 file not found, 70 permission denied, 76 path not found,
 * 429 cannot create object, 440 automation error, 462 server gone) and a description shown to the user.
 */
class AppError : public std::runtime_error
{
public:
    AppError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }

    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};
