/*
 * object.h: the records of the object system. A class (DEFCLASS) holds its
 * own slot descriptors (SLOT_DESC), the instance template built from them and
 * from its superclasses, its message handlers (HANDLER) and its instances.
 * Slot names are global (SLOT_NAME): each has a small id that indexes the
 * slot-name map of every class, so a slot is found by name in constant time.
 *
 * Counters of unbounded things (class and handler busy counts, slot-name
 * uses, instances sharing a slot) are full width here; a binary image that
 * stores them narrower refuses values that do not fit when it is written.
 */
#ifndef VORLA_OBJECT_H
#define VORLA_OBJECT_H

#include "setup.h"
#include "constrct.h"
#include "moduldef.h"
#include "symbol.h"
#include "constrnt.h"
#include "expressn.h"
#include "factmngr.h"

VORLA_BEGIN_C

/* A value whose content is a class; holding it keeps the class busy. */
#define DEFCLASS_PTR 57

/* Number of buckets of the class and slot-name tables. */
#define CLASS_TABLE_HASH_SIZE 167
#define SLOT_NAME_TABLE_HASH_SIZE 167

/* Class ids of the map grow and shrink in steps of this many entries. */
#define CLASS_ID_MAP_CHUNK 30

/* Simultaneous walks of the class hierarchy. */
#define MAX_TRAVERSALS 128
#define TRAVERSAL_BYTES (MAX_TRAVERSALS / 8)

/* Slot-name ids of "is-a" and "name". */
#define ISA_ID 0
#define NAME_ID 1

/* Direct slot read and write in handler bodies. */
#define HANDLER_GET 58
#define HANDLER_PUT 59

/* Message-handler types. */
#define MAROUND 0
#define MBEFORE 1
#define MPRIMARY 2
#define MAFTER 3
#define MERROR 4

struct defclass;
struct instance;
struct slotDescriptor;

typedef struct defclass DEFCLASS;
typedef struct instance INSTANCE_RECORD;
typedef struct slotDescriptor SLOT_DESC;

/* A count and an array of classes, always allocated at its exact size. */
struct classLinkList {
  unsigned short count;
  DEFCLASS **classes;
};
typedef struct classLinkList CLASS_LINK_LIST;

/* The working form of a class list while it is being built. */
struct classLink {
  DEFCLASS *cls;
  struct classLink *next;
};
typedef struct classLink CLASS_LINK;

struct slotName {
  unsigned short bucket;
  long useCount;
  unsigned short id;
  SYMBOL_HN *name;
  SYMBOL_HN *putHandlerName;
  struct slotName *next;
  long bsaveIndex;
};
typedef struct slotName SLOT_NAME;

/* One slot value of an instance (or the one value of a shared slot). */
struct instanceSlot {
  SLOT_DESC *desc;
  unsigned valueRequired : 1;
  unsigned override : 1;
  unsigned type : 6;
  void *value;
};
typedef struct instanceSlot INSTANCE_SLOT;

struct slotDescriptor {
  unsigned short shared : 1;
  unsigned short multiple : 1;
  unsigned short composite : 1;
  unsigned short noInherit : 1;
  unsigned short noWrite : 1;
  unsigned short initializeOnly : 1;
  unsigned short dynamicDefault : 1;
  unsigned short defaultSpecified : 1;
  unsigned short noDefault : 1;
  unsigned short reactive : 1;
  unsigned short publicVisibility : 1;
  unsigned short createReadAccessor : 1;
  unsigned short createWriteAccessor : 1;
  unsigned short overrideSpecified : 1;
  DEFCLASS *owner;
  SLOT_NAME *slotName;
  SYMBOL_HN *overrideMessage;
  /* A DATA_OBJECT holding the static default, or a packed expression when
     dynamicDefault is set, or none. */
  void *defaultValue;
  CONSTRAINT_RECORD *constraint;
  long sharedCount;
  long bsaveIndex;
  INSTANCE_SLOT sharedValue;
};

struct messageHandler {
  unsigned system : 1;
  unsigned type : 2;
  unsigned mark : 1;
  unsigned trace : 1;
  long busy;
  SYMBOL_HN *name;
  DEFCLASS *cls;
  short minParams;
  short maxParams;
  short localVarCount;
  struct expr *actions;
  char *ppForm;
};
typedef struct messageHandler HANDLER;

/* One handler of an applicable-handler chain; holding the link keeps the
   handler and its class busy. */
struct handlerLink {
  HANDLER *hnd;
  struct handlerLink *next;
};
typedef struct handlerLink HANDLER_CHAIN_LINK;

/* An instance of a user class. Its head is shared with facts, so that rules
   match both through one entity record. */
struct instance {
  struct patternEntity header;
  void *partialMatchList;
  INSTANCE_SLOT *basisSlots;
  unsigned installed : 1;
  unsigned garbage : 1;
  unsigned initializeInProgress : 1;
  SYMBOL_HN *name;
  int depth;
  size_t hashTableIndex;
  long busy;
  DEFCLASS *cls;
  INSTANCE_RECORD *prvClass;
  INSTANCE_RECORD *nxtClass;
  INSTANCE_RECORD *prvHash;
  INSTANCE_RECORD *nxtHash;
  INSTANCE_RECORD *prvList;
  INSTANCE_RECORD *nxtList;
  INSTANCE_SLOT **slotAddresses;
  INSTANCE_SLOT *slots;
};

struct defclass {
  struct constructHeader header;
  unsigned char installed : 1;
  unsigned char system : 1;
  unsigned char abstract : 1;
  unsigned char reactive : 1;
  unsigned char watchInstances : 1;
  unsigned char watchSlots : 1;
  unsigned short id;
  long busy;
  unsigned short bucket;
  CLASS_LINK_LIST superclasses;
  CLASS_LINK_LIST subclasses;
  CLASS_LINK_LIST precedence;
  SLOT_DESC *slots;
  /* Every slot an instance has, own and inherited. */
  SLOT_DESC **instanceTemplate;
  unsigned short *slotIndexByName;
  unsigned short slotCount;
  unsigned short localSlotCount;
  unsigned short templateSlotCount;
  unsigned short maxSlotNameId;
  INSTANCE_RECORD *firstInstance;
  INSTANCE_RECORD *lastInstance;
  HANDLER *handlers;
  unsigned short *handlerOrder;
  unsigned short handlerCount;
  DEFCLASS *nextInBucket;
  BITMAP_HN *scope;
  unsigned char traversalMarks[TRAVERSAL_BYTES];
};

/* The per-module record of the defclass kind. */
struct defclassModule {
  struct defmoduleItemHeader header;
};
typedef struct defclassModule DEFCLASS_MODULE;

#define TestTraversalID(marks, id) (((marks)[(id) / 8] & (1 << ((id) % 8))) != 0)
#define SetTraversalID(marks, id) ((marks)[(id) / 8] |= (unsigned char) (1 << ((id) % 8)))
#define ClearTraversalID(marks, id) ((marks)[(id) / 8] &= (unsigned char) ~(1 << ((id) % 8)))

VORLA_END_C

#endif
