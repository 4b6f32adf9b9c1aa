#pragma once
// The client side of DService1: each operation becomes one binary request dispatched on a channel.

#include "IDService1.h"

#include <memory>

class TBinMessage;
class TRoChannel;

class TDService1_Proxy : public IDService1
{
public:
    static constexpr const char* InterfaceName = "DService1";
    // The gateway's server library; not carried by the binary message.
    static constexpr const char* LibraryName = "QvServer";

    TDService1_Proxy(const TBinMessage& message, TRoChannel& channel) : message_(message), channel_(channel)
    {
    }

    void GetSql(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret) override;
    void ExecSql(const QString& Sql, std::int32_t Port, QString& sErr, std::int32_t& Ret) override;
    void ExecProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType, std::int32_t Port,
                  QString& sErr, QString& Ret) override;
    void GetProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType, std::int32_t Port,
                 QString& sErr, TRoVariant& Ret) override;
    void GetValue(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret) override;

private:
    const TBinMessage& message_;
    TRoChannel& channel_;
};

// The factory of the proxy, as callers create one for every call.
class CoDService1
{
public:
    static std::unique_ptr<IDService1> Create(const TBinMessage& message, TRoChannel& channel);
};
