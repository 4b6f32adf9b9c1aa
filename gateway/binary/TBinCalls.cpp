/*
 * Wraps three IDService1 calls in the data module's error conventions. execProc turns both a
 * gateway error text and a raised exception into its returned text. getProc and getSql load the
 * answer into a dataset and swallow exceptions, so a failed call leaves the dataset closed.
 */
#include "TBinCalls.h"

#include "IDService1.h"
#include "TClientDataSet.h"

#include <exception>

namespace {

const QString Ok = QStringLiteral("OK");

void load(TClientDataSet& dataSet, const QString& sErr, const TRoVariant& ret)
{
    // The packet is loaded only when sErr is exactly "OK"; any other text leaves the dataset as
    // its caller left it, closed.
    if (sErr == Ok)
        dataSet.loadFromPacket(ret.toBytes());
}

} // namespace

QString TBinCalls::execProc(IDService1& service, const TProcCall& call, std::int32_t port)
{
    try {
        QString sErr;
        QString ret;
        service.ExecProc(call.procName, call.param, call.iType, port, sErr, ret);
        return sErr == Ok ? ret : sErr;
    } catch (const std::exception& e) {
        return QStringLiteral("Err:") + QString::fromUtf8(e.what());
    }
}

void TBinCalls::getProc(IDService1& service, const TProcCall& call, std::int32_t port,
                        TClientDataSet& dataSet)
{
    // Closing first means a rejected or failed call never leaves the previous data open.
    dataSet.close();
    try {
        QString sErr;
        TRoVariant ret;
        service.GetProc(call.procName, call.param, call.iType, port, sErr, ret);
        load(dataSet, sErr, ret);
    } catch (const std::exception&) {
        dataSet.close();
    }
}

void TBinCalls::getSql(IDService1& service, const QString& sql, std::int32_t port, TClientDataSet& dataSet)
{
    dataSet.close();
    try {
        QString sErr;
        TRoVariant ret;
        service.GetSql(sql, port, sErr, ret);
        load(dataSet, sErr, ret);
    } catch (const std::exception&) {
        dataSet.close();
    }
}
