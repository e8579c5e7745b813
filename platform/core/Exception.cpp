#include "platform/core/Exception.h"

Exception::Exception(QString message) : fMessage(std::move(message)), fWhat(fMessage.toUtf8()) {}

Exception::~Exception() = default;

void Exception::setMessage(const QString &message)
{
    fMessage = message;
    fWhat = message.toUtf8();
}
