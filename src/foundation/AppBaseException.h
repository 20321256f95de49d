#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// The base of every failure the program raises on purpose. Carries a user-readable message.
class EAppBaseException : public std::exception
{
public:
    explicit EAppBaseException(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    ~EAppBaseException() override = default;

    const char* what() const noexcept override { return FUtf8.constData(); }
    const QString& Message() const noexcept { return FMessage; }
    /// Replaces the message (a retry puts the history of earlier failures in front of it).
    void SetMessage(const QString& message)
    {
        FMessage = message;
        FUtf8 = FMessage.toUtf8();
    }
    /// The class name shown in logs and retry histories ("Class: message").
    virtual QString ClassName() const { return QStringLiteral("EAppBaseException"); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

/// Declares a further exception class with its own class name.
#define QUIRE_DECLARE_EXCEPTION(Name, Base)                                                                            \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        QString ClassName() const override { return QStringLiteral(#Name); }                                           \
    };
