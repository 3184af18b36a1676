/*
 * scanner.h: the tokenizer of the language. Every parser reads a logical
 * name one token at a time through GetToken, with one token of push-back;
 * each token read is echoed into the pretty-print buffer (pprint.h).
 */
#ifndef VORLA_SCANNER_H
#define VORLA_SCANNER_H

#include "setup.h"

VORLA_BEGIN_C

/* One token. value is the interned atom of the token (a symbol for words,
   strings, instance names, variables and punctuation; a float or integer
   atom for numbers), NULL for an unknown token. printForm is the text that
   stands for the token when it is echoed or printed. */
struct token
  {
   short type;
   void *value;
   char *printForm;
  };

/* Set by command completion while it scans partial command text, so that
   an unterminated string raises no message. */
extern int IgnoreCompletionErrors;

void GetToken(const char *logicalName, struct token *theToken);
void UnGetToken(struct token *theToken);
void ClearTheUnToken(void);
void CopyToken(struct token *destination, struct token *source);

VORLA_END_C

#endif
