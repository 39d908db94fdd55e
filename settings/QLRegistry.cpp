/*
 * The constructor ignores its arguments, so no key is ever held.
 */
#include "settings/QLRegistry.h"

CQLRegistry::CQLRegistry(Root, const char*, Mode) {}

CQLRegistry::~CQLRegistry() = default;
