#pragma once

#include "ServiceResult.h"

// The account a send goes out under. The engine is handed it: a window fills it from the signed-in
// account, nelvosend from config.ini, so that two accounts can share the engine. It is the account the
// service facade sends with, so it passes through unchanged.
using SendAccount = ServiceAccount;
