// Feeds arbitrary bytes to bload-instances as a binary instance file. Two
// classes exist for the records to name. Whatever the bytes, the load
// either refuses them or makes instances whose slots can all be read; the
// instances are deleted after each input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "classcom.h"
#include "cstrcpsr.h"
#include "fuzz_sandbox.h"
#include "inscom.h"
#include "insfile.h"
#include "insfun.h"
#include "multifld.h"
#include "object.h"
#include "strngrtr.h"

namespace {

void DefineClasses()
{
  static bool done = false;
  if (done) return;
  static const char classes[] =
      "(defclass A (is-a USER) (role concrete) (slot s) (multislot m) (slot f) (slot i) (slot r))"
      "(defclass B (is-a A) (slot extra))";
  OpenStringSource("fuzz-classes", classes, 0);
  LoadConstructsFromLogicalName("fuzz-classes");
  CloseStringSource("fuzz-classes");
  if (LookupDefclassInScope("B") == NULL) fuzz::Fail("the class B is missing");
  done = true;
}

// Touches every slot value of every instance.
void WalkInstances()
{
  for (INSTANCE_RECORD *ins = InstanceList; ins != NULL; ins = ins->nxtList) {
    if (ValueToString(ins->name) == NULL) fuzz::Fail("a loaded instance has no name");
    for (unsigned i = 0; i < ins->cls->templateSlotCount; i++) {
      INSTANCE_SLOT *sp = ins->slotAddresses[i];
      if (sp->type == MULTIFIELD) {
        struct multifield *mf = (struct multifield *) sp->value;
        for (long j = 0; j < mf->multifieldLength; j++) {
          if ((GetMFType(mf, j) == SYMBOL) && (ValueToString(GetMFValue(mf, j)) == NULL))
            fuzz::Fail("a loaded symbol has no text");
        }
      } else if ((sp->type == SYMBOL) && (ValueToString(sp->value) == NULL)) {
        fuzz::Fail("a loaded symbol has no text");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::InitializeSandbox();
  DefineClasses();
  // A record may replace an instance an earlier record of the same name
  // made, so the count made bounds the instances only from above.
  long made = BinaryLoadInstancesFromMemory("fuzz-input", data, size);
  if ((made < -1) || (GetGlobalNumberOfInstances() > ((made > 0) ? made : 0))) fuzz::Fail("the load made other instances than it counted");
  WalkInstances();
  DeleteInstance(NULL);
  fuzz::EndInput();
  return 0;
}
