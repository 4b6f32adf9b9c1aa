/*
 * Holds decoded packet rows with a cursor. Loading closes first, so a failed read leaves the
 * dataset inactive and empty.
 */
#include "TClientDataSet.h"

#include "TDataPacketReader.h"

void TClientDataSet::loadFromPacket(const QByteArray& packet)
{
    close();
    setData(TDataPacketReader::read(packet));
}

void TClientDataSet::setData(const TPacketData& data)
{
    data_ = data;
    row_ = 0;
    active_ = true;
}

void TClientDataSet::close()
{
    data_ = {};
    row_ = 0;
    active_ = false;
}

void TClientDataSet::next()
{
    // The cursor stops at rows.size(), the eof position, and never goes past it.
    if (row_ < data_.rows.size())
        ++row_;
}

int TClientDataSet::fieldIndex(const QString& name) const
{
    for (qsizetype i = 0; i < data_.fields.size(); ++i)
        if (data_.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QVariant TClientDataSet::fieldByName(const QString& name) const
{
    return value(static_cast<int>(row_), name);
}

QVariant TClientDataSet::value(int row, const QString& name) const
{
    const int index = fieldIndex(name);
    // The value is also invalid at eof, where row equals the row count, and for NULLs, which the
    // packet reader stores as invalid QVariants.
    if (!active_ || index < 0 || row < 0 || row >= data_.rows.size())
        return {};
    return data_.rows[row].value(index);
}
