/*
 * Client side of DService1: each method writes its in parameters after the interface and method
 * names, sends the finished message over the channel and reads sErr then Ret from the answer. Each
 * method's write order must match the dispatcher's reads.
 */
#include "TDService1_Proxy.h"

#include "TBinMessage.h"
#include "TRoChannel.h"

namespace {

TRoReader dispatch(const TBinMessage& message, TRoChannel& channel, TRoWriter& request)
{
    // Uses the message object's own clientId. An exception answer is raised by read as
    // TRoRemoteError, so the caller's out parameters are left untouched.
    return message.read(channel.dispatch(message.finish(request))).body;
}

} // namespace

void TDService1_Proxy::GetSql(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret)
{
    TRoWriter w = message_.start(QLatin1String(InterfaceName), QStringLiteral("GetSql"));
    w.writeWideString(Sql);
    w.writeInt32(Port);
    TRoReader r = dispatch(message_, channel_, w);
    sErr = r.readWideString();
    Ret = r.readVariant();
}

void TDService1_Proxy::ExecSql(const QString& Sql, std::int32_t Port, QString& sErr, std::int32_t& Ret)
{
    TRoWriter w = message_.start(QLatin1String(InterfaceName), QStringLiteral("ExecSql"));
    w.writeWideString(Sql);
    w.writeInt32(Port);
    TRoReader r = dispatch(message_, channel_, w);
    sErr = r.readWideString();
    Ret = r.readInt32();
}

void TDService1_Proxy::ExecProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType,
                                std::int32_t Port, QString& sErr, QString& Ret)
{
    TRoWriter w = message_.start(QLatin1String(InterfaceName), QStringLiteral("ExecProc"));
    w.writeWideString(ProcName);
    w.writeVariant(Param);
    w.writeInt64(iType);
    w.writeInt32(Port);
    TRoReader r = dispatch(message_, channel_, w);
    sErr = r.readWideString();
    // ExecProc's Ret comes back as a wide string, unlike the variants of GetSql, GetProc and
    // GetValue.
    Ret = r.readWideString();
}

void TDService1_Proxy::GetProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType,
                               std::int32_t Port, QString& sErr, TRoVariant& Ret)
{
    TRoWriter w = message_.start(QLatin1String(InterfaceName), QStringLiteral("GetProc"));
    w.writeWideString(ProcName);
    w.writeVariant(Param);
    w.writeInt64(iType);
    w.writeInt32(Port);
    TRoReader r = dispatch(message_, channel_, w);
    sErr = r.readWideString();
    Ret = r.readVariant();
}

void TDService1_Proxy::GetValue(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret)
{
    TRoWriter w = message_.start(QLatin1String(InterfaceName), QStringLiteral("GetValue"));
    w.writeWideString(Sql);
    w.writeInt32(Port);
    TRoReader r = dispatch(message_, channel_, w);
    sErr = r.readWideString();
    Ret = r.readVariant();
}

std::unique_ptr<IDService1> CoDService1::Create(const TBinMessage& message, TRoChannel& channel)
{
    // The proxy keeps references to message and channel, so both must outlive the returned object.
    return std::make_unique<TDService1_Proxy>(message, channel);
}
