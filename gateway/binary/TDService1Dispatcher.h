#pragma once
// The server side of DService1 (the sandbox's): decodes a request, runs it on an implementation and
// encodes its out parameters, or an exception message for anything that fails.

#include <QByteArray>

class IDService1;
class TBinMessage;

class TDService1Dispatcher
{
public:
    // Exception class names of the answers.
    static constexpr const char* UnknownInterfaceClass = "EROUnknownInterface";
    static constexpr const char* UnknownMethodClass = "EROUnknownMethod";
    static constexpr const char* ServerErrorClass = "Exception";

    TDService1Dispatcher(IDService1& service, const TBinMessage& message)
        : service_(service), message_(message)
    {
    }

    // Never throws: unreadable requests and failures of the implementation answer as exceptions.
    QByteArray dispatch(const QByteArray& request);

private:
    IDService1& service_;
    const TBinMessage& message_;
};
