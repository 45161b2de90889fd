// Every record of the server's API and of the identity provider's calls.
#pragma once

#include "dto/cognito.h"
#include "dto/emulator.h"
#include "dto/json.h"
#include "dto/macro.h"
#include "dto/marketplace.h"
#include "dto/user.h"
