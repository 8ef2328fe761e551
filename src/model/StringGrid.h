#pragma once
// A table of texts addressed as (column, row), row 0 holding the headings.

#include <QString>
#include <QStringList>
#include <vector>

namespace qvl {

class StringGrid {
public:
    StringGrid(int colCount, int rowCount) : m_cols(colCount) { setRowCount(rowCount); }

    int ColCount() const { return m_cols; }
    int RowCount() const { return m_rows; }
    // Grows or shrinks the table; rows kept keep their texts.
    void setRowCount(int rows)
    {
        m_rows = rows < 0 ? 0 : rows;
        m_cells.resize(static_cast<size_t>(m_rows) * static_cast<size_t>(m_cols));
    }

    bool contains(int col, int row) const
    {
        return col >= 0 && col < m_cols && row >= 0 && row < m_rows;
    }
    // Outside the table a read gives an empty text and a write goes nowhere.
    const QString &Cells(int col, int row) const
    {
        return contains(col, row) ? m_cells[index(col, row)] : empty();
    }
    QString &Cells(int col, int row)
    {
        if (contains(col, row))
            return m_cells[index(col, row)];
        m_scratch.clear();
        return m_scratch;
    }

    QStringList Row(int row) const
    {
        QStringList r;
        for (int c = 0; c < m_cols; ++c)
            r.append(Cells(c, row));
        return r;
    }
    void setRow(int row, const QStringList &texts)
    {
        for (int c = 0; c < m_cols && c < texts.size(); ++c)
            Cells(c, row) = texts[c];
    }
    void clear()
    {
        for (QString &s : m_cells)
            s.clear();
    }

private:
    size_t index(int col, int row) const
    {
        return static_cast<size_t>(row) * static_cast<size_t>(m_cols) + static_cast<size_t>(col);
    }
    static const QString &empty()
    {
        static const QString e;
        return e;
    }

    int m_cols;
    int m_rows = 0;
    std::vector<QString> m_cells;
    QString m_scratch;
};

} // namespace qvl
