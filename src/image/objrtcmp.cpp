/*
 * objrtcmp.cpp: the object pattern network of generated C source. The
 * pattern nodes (V_) are numbered in network order from the root and the
 * alpha nodes (W_) in the order of the list of all alpha nodes, so that a
 * node's number is its place in its arrays; each array holds exactly the
 * maximum number of elements (the last fewer) and has a file of its own.
 */
#include "objrtcmp.h"

#include "conscomp.h"
#include "network.h"
#include "objrtbld.h"
#include "pattern.h"
#include "symblcmp.h"

namespace {

// The node after theNode in network order: its next level first, then its
// right node, else the right node of the nearest ancestor that has one.
OBJECT_PATTERN_NODE *NextNode(OBJECT_PATTERN_NODE *theNode) {
  if (theNode->nextLevel != NULL) return theNode->nextLevel;
  while (theNode != NULL) {
    if (theNode->rightNode != NULL) return theNode->rightNode;
    theNode = theNode->lastLevel;
  }
  return NULL;
}

void NumberObjectPatterns() {
  unsigned int count = 0;
  for (OBJECT_PATTERN_NODE *n = ObjectNetworkPointer(); n != NULL; n = NextNode(n)) {
    n->bsaveID = count++;
  }
  count = 0;
  for (OBJECT_ALPHA_NODE *a = ObjectNetworkTerminalPointer(); a != NULL; a = a->nxtTerminal) {
    a->bsaveID = count++;
  }
}

const char *Prefix(int which) { return ObjectPatternsCodeItem->arrayNames[which]; }

void Reference(FILE *fp, int which, int present, unsigned int id, int imageID, int maxIndices) {
  if (!present) {
    fprintf(fp, "NULL");
    return;
  }
  fprintf(fp, "&%s%d_%u[%u]", Prefix(which), imageID, id / (unsigned) maxIndices + 1,
          id % (unsigned) maxIndices);
}

void PatternNodeReference(FILE *fp, OBJECT_PATTERN_NODE *node, int imageID, int maxIndices) {
  Reference(fp, 0, node != NULL, (node != NULL) ? node->bsaveID : 0, imageID, maxIndices);
}

void AlphaNodeReference(FILE *fp, OBJECT_ALPHA_NODE *node, int imageID, int maxIndices) {
  Reference(fp, 1, node != NULL, (node != NULL) ? node->bsaveID : 0, imageID, maxIndices);
}

// Writes the elements of one kind into arrays of exactly maxIndices
// elements, each in a new file; FALSE when a file cannot be created.
template <typename Node, typename Next, typename Write>
int WriteNodes(Node *first, Next next, Write write, const char *structure, int which,
               const char *baseName, int group, FILE *headerFP, int imageID, int maxIndices,
               int *fileNumber) {
  FILE *fp = NULL;
  int arrayNumber = 1, count = 0;
  for (Node *n = first; n != NULL; n = next(n)) {
    if (fp == NULL) {
      fp = NewCFile(baseName, group, (*fileNumber)++, FALSE);
      if (fp == NULL) return FALSE;
      fprintf(fp, "%s %s%d_%d[] = {\n", structure, Prefix(which), imageID, arrayNumber);
      fprintf(headerFP, "extern %s %s%d_%d[];\n", structure, Prefix(which), imageID, arrayNumber);
    }
    write(fp, n);
    count++;
    if ((count == maxIndices) || (next(n) == NULL)) {
      fprintf(fp, "};\n");
      CloseCFile(fp);
      fp = NULL;
      count = 0;
      arrayNumber++;
    } else {
      fprintf(fp, ",\n");
    }
  }
  return TRUE;
}

int ObjectPatternsGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                           int maxIndices) {
  if (ObjectNetworkPointer() == NULL) return TRUE;
  fprintf(headerFP, "#include \"objrtmch.h\"\n");
  int fileNumber = 1;
  auto writePattern = [&](FILE *fp, OBJECT_PATTERN_NODE *n) {
    fprintf(fp, "{0,%u,%u,%u,%u,0L,%d,", (unsigned) n->multifieldNode, (unsigned) n->endSlot,
            (unsigned) n->whichField, (unsigned) n->leaveFields, (int) n->slotNameID);
    PrintHashedExpressionReference(fp, n->networkTest, imageID, maxIndices);
    OBJECT_PATTERN_NODE *links[] = {n->nextLevel, n->lastLevel, n->leftNode, n->rightNode};
    for (OBJECT_PATTERN_NODE *link : links) {
      fprintf(fp, ",");
      PatternNodeReference(fp, link, imageID, maxIndices);
    }
    fprintf(fp, ",");
    AlphaNodeReference(fp, n->alphaNode, imageID, maxIndices);
    fprintf(fp, ",0L}");
  };
  auto writeAlpha = [&](FILE *fp, OBJECT_ALPHA_NODE *a) {
    fprintf(fp, "{");
    PatternNodeHeaderToCode(fp, &a->header, imageID, maxIndices);
    fprintf(fp, ",0L,");
    PrintBitMapReference(fp, a->classbmp);
    fprintf(fp, ",");
    PrintBitMapReference(fp, a->slotbmp);
    fprintf(fp, ",");
    PatternNodeReference(fp, a->patternNode, imageID, maxIndices);
    fprintf(fp, ",");
    AlphaNodeReference(fp, a->nxtInGroup, imageID, maxIndices);
    fprintf(fp, ",");
    AlphaNodeReference(fp, a->nxtTerminal, imageID, maxIndices);
    fprintf(fp, ",0L}");
  };
  return WriteNodes(ObjectNetworkPointer(), NextNode, writePattern, "OBJECT_PATTERN_NODE", 0,
                    baseName, group, headerFP, imageID, maxIndices, &fileNumber) &&
         WriteNodes(ObjectNetworkTerminalPointer(),
                    [](OBJECT_ALPHA_NODE *a) { return a->nxtTerminal; }, writeAlpha,
                    "OBJECT_ALPHA_NODE", 1, baseName, group, headerFP, imageID, maxIndices,
                    &fileNumber);
}

void ObjectPatternsInit(FILE *fp, int imageID, int maxIndices) {
  OBJECT_PATTERN_NODE *root = ObjectNetworkPointer();
  OBJECT_ALPHA_NODE *first = ObjectNetworkTerminalPointer();
  if (root == NULL) {
    fprintf(fp, "   SetObjectNetworkPointer(NULL);\n");
    fprintf(fp, "   SetObjectNetworkTerminalPointer(NULL);\n");
    return;
  }
  fprintf(fp, "   SetObjectNetworkPointer(");
  PatternNodeReference(fp, root, imageID, maxIndices);
  fprintf(fp, ");\n");
  fprintf(fp, "   SetObjectNetworkTerminalPointer(");
  AlphaNodeReference(fp, first, imageID, maxIndices);
  fprintf(fp, ");\n");
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *ObjectPatternsCodeItem = NULL;

void ObjectPatternsCompilerSetup(void) {
  ObjectPatternsCodeItem = AddCodeGeneratorItem("object-patterns", 0, NumberObjectPatterns,
                                                ObjectPatternsInit, ObjectPatternsGenerate, 2);
}

void ObjectPatternNodeReference(void *theAlphaNode, FILE *theFile, int imageID, int maxIndices) {
  AlphaNodeReference(theFile, (OBJECT_ALPHA_NODE *) theAlphaNode, imageID, maxIndices);
}

}  // extern "C"
