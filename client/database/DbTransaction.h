#pragma once

#include "DataModule.h"
#include "NelvoError.h"

#include <QSqlDatabase>
#include <QSqlError>

// Several statements that belong together: all of them or none. Rolled back when left without commit(),
// also when an exception passes.
class DbTransaction
{
public:
    explicit DbTransaction(TdmData &data) : m_db(data.conData())
    {
        if (!m_db.transaction())
            throw nelvo::Error(m_db.lastError().text());
    }
    ~DbTransaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    void commit()
    {
        if (!m_db.commit())
            throw nelvo::Error(m_db.lastError().text());
        m_done = true;
    }

private:
    QSqlDatabase m_db;
    bool m_done = false;
};
