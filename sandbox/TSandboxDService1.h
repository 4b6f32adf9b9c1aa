#pragma once
// The sandbox's DService1: the stored procedures and the one SQL query that the engine and the panel run
// over the binary channel, answered from the sandbox's store. One object per request.

#include "IDService1.h"

#include <QString>

#include <optional>
#include <utility>

class TSandboxStore;
class TRoVariant;

class TSandboxDService1 : public IDService1
{
public:
    // With a `refusal`, every call of this request answers it: as `Ret` of ExecProc, as `sErr` otherwise.
    TSandboxDService1(TSandboxStore& store, std::optional<QString> refusal = std::nullopt)
        : store_(store), refusal_(std::move(refusal))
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
    QString submit(const QString& procName, const QList<TRoVariant>& p, std::int32_t port);
    QString accountQuery(const QString& sql, TRoVariant& ret);

    TSandboxStore& store_;
    std::optional<QString> refusal_;
};
