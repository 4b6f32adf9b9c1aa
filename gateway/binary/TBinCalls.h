#pragma once
// The error conventions of the data module's three binary calls: the ExecProc call answers with a text
// ("Err:" + message on failure), the GetProc and GetSql calls with a dataset that is open only on success.

#include "TGatewayProcs.h"

#include <QString>

#include <cstdint>

class IDService1;
class TClientDataSet;

class TBinCalls
{
public:
    // `Ret` when sErr is "OK", otherwise sErr; any error raised by the call gives "Err:" + its message.
    static QString execProc(IDService1& service, const TProcCall& call, std::int32_t port);
    // Closes `dataSet`, runs the procedure and, when sErr is "OK", loads `Ret` as its data packet. Errors
    // are swallowed: the caller tells success by the dataset being open.
    static void getProc(IDService1& service, const TProcCall& call, std::int32_t port,
                        TClientDataSet& dataSet);
    // As getProc, for SQL text.
    static void getSql(IDService1& service, const QString& sql, std::int32_t port, TClientDataSet& dataSet);
};
