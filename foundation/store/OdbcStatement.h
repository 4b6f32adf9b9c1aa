#pragma once
// Statements with bound values on an ODBC connection, run through the ODBC API itself.
//
// Qt 6.4's ODBC driver binds a text with its terminating zero counted in its length, so drivers that
// honour the length (MariaDB's, Microsoft's, FreeTDS) store a NUL character after every bound text
// and compare with it. Statements with values therefore bypass Qt's binding on ODBC connections.

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

class TOdbcStatement
{
public:
    // Runs `sql` with `values` bound in placeholder order on the ODBC connection of `db` (which must be
    // open, on the calling thread). When `rows` is given, the result set is read into it.
    // On failure `error` holds the driver's diagnostics in the form Qt's driver reports them.
    static bool Run(const QSqlDatabase& db, const QString& sql, const QVariantList& values, int* rowsAffected,
                    QList<QSqlRecord>* rows, QSqlError* error);
};
