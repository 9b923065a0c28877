#pragma once

#include "Tolva/Account/AccountModel.h"

class MobileSettings;
class RemoteMachines;

// The account's relay questions as this start-up's machines and phone settings answer them.
class AppAccountMachines final : public AccountModel::Machines {
public:
    AppAccountMachines(const RemoteMachines& machines, const MobileSettings& mobile)
        : machines_(machines), mobile_(mobile) {}

    QList<RemoteMachine> machines() const override;
    QString displayName() const override;

private:
    const RemoteMachines& machines_;
    const MobileSettings& mobile_;
};
