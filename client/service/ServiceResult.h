#pragma once

#include <QString>

#include <optional>

// The account a request to the operator is made for. The facade holds none of its own: callers pass the
// account they act for, so two accounts can share one facade.
struct ServiceAccount
{
    QString loginId;
    QString password;
};

// What became of one request to the operator's servers.
struct ServiceResult
{
    enum class Outcome
    {
        Accepted,     // the service answered 0 (or, for the balance, a balance)
        Refused,      // the service answered with a refusal code
        NotDelivered, // the request never reached the service ("-77", "-88", "-99", no gateway library)
        Unknown,      // it may have reached the service: time-out ("-11") or an unreadable reply
        Offline,      // the run is offline: nothing was asked; message says how to connect
    };

    Outcome outcome = Outcome::NotDelivered;
    // The code the service or the gateway library answered; none when no readable code came.
    std::optional<int> code;
    // The text for the user: the code's meaning, or why there is no code.
    QString message;
    // The balance the service reported; none when it could not be read.
    std::optional<double> balance;

    bool accepted() const { return outcome == Outcome::Accepted; }
    // A failed request that may have reached the gateway must not be sent again.
    bool mayHaveArrived() const { return outcome == Outcome::Unknown; }
    // The gateway refused the whole account (wrong user or password, balance used up, account state):
    // every further request would be refused the same way.
    bool refusedAccount() const
    {
        return outcome == Outcome::Refused && code && (*code == -1 || *code == -2 || *code == -3);
    }
};
