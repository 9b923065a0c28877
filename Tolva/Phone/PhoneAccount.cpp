/*
 * Defines the destructors of two abstract interfaces outside their header.
 */
#include "Tolva/Phone/PhoneAccount.h"

PhoneAccount::~PhoneAccount() = default;

PhoneApprovals::~PhoneApprovals() = default;
