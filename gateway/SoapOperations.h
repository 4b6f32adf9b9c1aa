#pragma once
// The operation tables of the two SOAP interfaces: names, parameters in wire order, result types.
// The clients take their element names from here and the sandbox publishes its descriptions from here.

#include <QList>
#include <QString>

struct TSoapParamDef
{
    QString name;
    bool isInt = false;
};

struct TSoapOperationDef
{
    QString name;
    QList<TSoapParamDef> params;
    bool intResult = false;
};

// `ZuvoWSSoap`, 25 operations in declaration order.
const QList<TSoapOperationDef>& ZuvoWSOperations();
// `SService1`, 15 operations in declaration order; every result is a text.
const QList<TSoapOperationDef>& SService1Operations();

// nullptr when the table has no such operation.
const TSoapOperationDef* FindSoapOperation(const QList<TSoapOperationDef>& table, QStringView name);
