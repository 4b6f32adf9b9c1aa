#pragma once
// The gateway's remote service DService1: five operations whose results travel as out parameters.

#include "TRoVariant.h"

#include <QString>

#include <cstdint>

// Texts are wide strings on the wire. `sErr` is "OK" when the call succeeded; otherwise it is the
// gateway's error text and `Ret` is not used. Transport and remote failures are raised as TRoError.
class IDService1
{
public:
    virtual ~IDService1() = default;

    virtual void GetSql(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret) = 0;
    virtual void ExecSql(const QString& Sql, std::int32_t Port, QString& sErr, std::int32_t& Ret) = 0;
    virtual void ExecProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType,
                          std::int32_t Port, QString& sErr, QString& Ret) = 0;
    virtual void GetProc(const QString& ProcName, const TRoVariant& Param, std::int64_t iType,
                         std::int32_t Port, QString& sErr, TRoVariant& Ret) = 0;
    virtual void GetValue(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret) = 0;
};
