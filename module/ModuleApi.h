#pragma once

/* The loadable module's boundary: plain C entry points.
 *
 * Versioning rule. SolvaneInterfaceVersion() keeps its signature forever; a host
 * calls it first and refuses a module whose version it does not know. The version
 * goes up when any of these change: the signature or meaning of an entry point
 * below, the layout of a struct below, or the C++ classes that cross the boundary
 * as opaque pointers (the job context and the check base class, which host and
 * module share through the platform library of the same build). Adding checks,
 * instruction texts or simulator models needs no new version.
 *
 * Every entry point catches what its body raises and reports it as a non-zero
 * code (or a null result) with a text in the caller's buffer; nothing escapes. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SOLVANE_MODULE_INTERFACE_VERSION 3u
#define SOLVANE_EXPORT __attribute__((visibility("default")))

typedef struct SolvaneModuleIdentity {
  const char* Name;           /* "Solvane" */
  const char* Description;    /* "Diagnostic Checks" */
  const char* FileVersion;    /* "1.5.0.801" */
  const char* ProductVersion; /* "1.5.0.0801" */
} SolvaneModuleIdentity;

typedef struct SolvanePackageUnit {
  const char* Unit;
  void (*Initialization)(void);
  void (*Finalization)(void);
} SolvanePackageUnit;

typedef struct SolvanePackageInfoTable {
  int UnitCount;
  const SolvanePackageUnit* Units; /* required modules' units first, then the module's own */
} SolvanePackageInfoTable;

typedef struct SolvaneClassInfo {
  const char* QualifiedName; /* "Checkpowersupply.TCheckPowerSupply" */
  const char* Unit;
  const char* ClassName;
  int IsCheck;
} SolvaneClassInfo;

SOLVANE_EXPORT uint32_t SolvaneInterfaceVersion(void);
SOLVANE_EXPORT const SolvaneModuleIdentity* SolvaneModuleIdentityInfo(void);

/* Runs every unit's initialisation in table order / finalisation in reverse. 0 on success. */
SOLVANE_EXPORT int Initialize(void);
SOLVANE_EXPORT int Finalize(void);
SOLVANE_EXPORT const SolvanePackageInfoTable* GetPackageInfoTable(void);

SOLVANE_EXPORT int SolvaneClassCount(void);
SOLVANE_EXPORT const SolvaneClassInfo* SolvaneClassAt(int Index);

/* Constructs a check by name with its number in the given job context
 * (a solvane::TJobContext*). Returns the solvane::TOrbCheckBase* or null, with
 * the reason in Error. The check must be freed with SolvaneDestroyCheck. */
SOLVANE_EXPORT void* SolvaneCreateCheck(const char* QualifiedName, int Number, void* Context,
                                        char* Error, size_t ErrorSize);
/* Ends the check's waits, joins its worker and frees it. Null is accepted. */
SOLVANE_EXPORT void SolvaneDestroyCheck(void* Check);

#ifdef __cplusplus
}
#endif
