#pragma once
// The rows of one GetProc or GetSql answer, as callers read them: open or closed, a current row, and
// values found by field name without regard to case.

#include "TPacketField.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class TClientDataSet
{
public:
    // Loads a data packet and opens the dataset on its first row. A packet that cannot be read raises
    // TRoError and leaves the dataset closed.
    void loadFromPacket(const QByteArray& packet);
    void setData(const TPacketData& data);
    void close();
    bool active() const { return active_; }

    const QList<TPacketField>& fields() const { return data_.fields; }
    int recordCount() const { return static_cast<int>(data_.rows.size()); }
    bool isEmpty() const { return data_.rows.isEmpty(); }

    void first() { row_ = 0; }
    void next();
    bool eof() const { return row_ >= data_.rows.size(); }
    int recNo() const { return static_cast<int>(row_); }

    // -1 when the packet has no field of that name.
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // The current row's value; an invalid QVariant for NULL, a missing field, or a closed or ended dataset.
    QVariant fieldByName(const QString& name) const;
    QVariant value(int row, const QString& name) const;

private:
    TPacketData data_;
    qsizetype row_ = 0;
    bool active_ = false;
};
