/*
 * factcmp.cpp: the fact pattern network of every template in generated C
 * source (A_). Templates and nodes are numbered before anything is written,
 * so that templates and joins written in other files can refer to the
 * nodes; the nodes are written in the numbering order, which makes a
 * node's array position its number.
 */
#include "factcmp.h"

#include "conscomp.h"
#include "factbld.h"
#include "moduldef.h"
#include "network.h"
#include "pattern.h"
#include "tmpltdef.h"

namespace {

// The node after theNode in network order: its subtree first, then its
// right sibling, else the right sibling of the nearest ancestor with one.
struct factPatternNode *NextNode(struct factPatternNode *theNode) {
  if (theNode->nextLevel != NULL) return theNode->nextLevel;
  while (theNode != NULL) {
    if (theNode->rightNode != NULL) return theNode->rightNode;
    theNode = theNode->lastLevel;
  }
  return NULL;
}

void NumberFactPatterns() {
  long templateCount = 0, nodeCount = 0;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); m != NULL; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (struct deftemplate *t = (struct deftemplate *) GetNextDeftemplate(NULL); t != NULL;
         t = (struct deftemplate *) GetNextDeftemplate(t)) {
      t->header.bsaveID = templateCount++;
      for (struct factPatternNode *n = t->patternNetwork; n != NULL; n = NextNode(n)) {
        n->bsaveID = nodeCount++;
      }
    }
  }
  SetCurrentModule(saved);
}

void NodeReference(FILE *fp, struct factPatternNode *node, int imageID, int maxIndices,
                   const char *last) {
  if (node == NULL) {
    fprintf(fp, "NULL%s", last);
  } else {
    fprintf(fp, "&%s%d_%ld[%ld]%s", FactPatternsCodeItem->arrayNames[0], imageID,
            node->bsaveID / maxIndices + 1, node->bsaveID % maxIndices, last);
  }
}

int FactPatternsGenerate(const char *baseName, int group, FILE *headerFP, int imageID,
                         int maxIndices) {
  fprintf(headerFP, "#include \"factbld.h\"\n");
  FILE *fp = NULL;
  int fileCount = 1, arrayNumber = 1, count = 0;
  int ok = TRUE;
  struct defmodule *saved = GetCurrentModule();
  for (struct defmodule *m = GetNextDefmodule(NULL); (m != NULL) && ok; m = GetNextDefmodule(m)) {
    SetCurrentModule(m);
    for (struct deftemplate *t = (struct deftemplate *) GetNextDeftemplate(NULL);
         (t != NULL) && ok; t = (struct deftemplate *) GetNextDeftemplate(t)) {
      for (struct factPatternNode *n = t->patternNetwork; n != NULL; n = NextNode(n)) {
        fp = OpenFileIfNeeded(fp, baseName, group, imageID, &fileCount, arrayNumber, headerFP,
                              "struct factPatternNode", FactPatternsCodeItem->arrayNames[0],
                              FALSE, NULL);
        if (fp == NULL) { ok = FALSE; break; }
        fprintf(fp, "{");
        PatternNodeHeaderToCode(fp, &n->header, imageID, maxIndices);
        fprintf(fp, ",0,%d,%d,%d,", n->whichField, n->whichSlot, n->leaveFields);
        PrintHashedExpressionReference(fp, n->networkTest, imageID, maxIndices);
        fprintf(fp, ",");
        NodeReference(fp, n->nextLevel, imageID, maxIndices, ",");
        NodeReference(fp, n->lastLevel, imageID, maxIndices, ",");
        NodeReference(fp, n->leftNode, imageID, maxIndices, ",");
        NodeReference(fp, n->rightNode, imageID, maxIndices, "}");
        count++;
        fp = CloseFileIfNeeded(fp, &count, &arrayNumber, maxIndices, NULL, NULL);
      }
    }
  }
  SetCurrentModule(saved);
  count = maxIndices;
  if (fp != NULL) CloseFileIfNeeded(fp, &count, &arrayNumber, maxIndices, NULL, NULL);
  return ok;
}

}  // namespace

extern "C" {

struct CodeGeneratorItem *FactPatternsCodeItem = NULL;

void FactPatternsCompilerSetup(void) {
  FactPatternsCodeItem =
      AddCodeGeneratorItem("facts", 0, NumberFactPatterns, NULL, FactPatternsGenerate, 1);
}

void FactPatternNodeReference(void *theNode, FILE *theFile, int imageID, int maxIndices) {
  NodeReference(theFile, (struct factPatternNode *) theNode, imageID, maxIndices, "");
}

}  // extern "C"
