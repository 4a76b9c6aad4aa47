/*
 * Gathers the six services of one HostSystem into a SystemServices, and keeps a process-wide
 * instance, made on first use, behind systemServices.
 */
#include "platform/host/host_system.h"

QUORVEN_BEGIN_NAMESPACE

SystemServices HostSystem::services() {
  return {files_, registry_, clock_, messages_, codePage_, installerMemory_};
}

HostSystem& hostSystem() {
  static HostSystem instance;
  return instance;
}

const SystemServices& systemServices() {
  static const SystemServices services = hostSystem().services();
  return services;
}

QUORVEN_END_NAMESPACE
