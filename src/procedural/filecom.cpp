/*
 * filecom.cpp: the file commands and the two routers behind them. "batch"
 * (priority 20) feeds "stdin" from a stack of batch sources, echoing each
 * line on "stdout"; "dribble" (priority 40) copies everything shown on the
 * standard names and every character read through them to a transcript.
 */
#include "filecom.h"

#include <stdio.h>
#include <string.h>

#include "argacces.h"
#include "commline.h"
#include "constrct.h"
#include "cstrcpsr.h"
#include "evaluatn.h"
#include "extnfunc.h"
#include "memory.h"
#include "pprint.h"
#include "prcdrfun.h"
#include "prntutil.h"
#include "router.h"
#include "strngrtr.h"
#include "sysdep.h"
#include "utility.h"

/* The bodies of bsave and bload belong to the binary image driver. */
#include "bload.h"
#include "bsave.h"

#define BUFFER_INCREMENT 120

/* batch* runs each command inside the one before it: a file that runs
   itself would otherwise recurse until the stack is gone. */
#define MAXIMUM_BATCH_STAR_DEPTH 64

namespace {

/* Batch sources: the head of the list is the current source. */
struct batchEntry *TopOfBatchList = NULL;
struct batchEntry *BottomOfBatchList = NULL;
int BatchType = FILE_BATCH;
void *BatchSource = NULL;

/* The current batch line, echoed on "stdout" at its newline. */
char *BatchBuffer = NULL;
size_t BatchCurrentPosition = 0;
size_t BatchMaximumPosition = 0;

/* The transcript and the characters held back while a command is typed. */
FILE *DribbleFP = NULL;
char *DribbleBuffer = NULL;
size_t DribbleCurrentPosition = 0;
size_t DribbleMaximumPosition = 0;
int (*DribbleStatusFunction)(int) = NULL;

int BatchStarDepth = 0;

/* Set when a carriage return ended the echoed line: the command loop takes a
   carriage return as a line end and runs the command at once, so the line is
   echoed there, before the command's output; the line feed of a CR LF pair
   that follows ends no further line and is not echoed again. */
int EchoEndedAtReturn = FALSE;

void ReleaseBuffer(char **buffer, size_t *position, size_t *maximum)
{
  if (*buffer != NULL) rm(*buffer, *maximum);
  *buffer = NULL;
  *position = 0;
  *maximum = 0;
}

void ResetEcho()
{
  EchoEndedAtReturn = FALSE;
  BatchCurrentPosition = 0;
  if (BatchBuffer != NULL) BatchBuffer[0] = '\0';
}

void PrintPendingEcho()
{
  if (BatchCurrentPosition > 0) PrintVORLA(STDOUT, BatchBuffer);
}

/* --- the "batch" router --- */

int FindBatch(const char *logicalName)
{
  return (strcmp(logicalName, STDIN) == 0) ? TRUE : FALSE;
}

int GetcBatch(const char *logicalName)
{
  return LLGetcBatch(logicalName, FALSE);
}

int UngetcBatch(int ch, const char *)
{
  if (BatchCurrentPosition > 0) {
    BatchCurrentPosition--;
    BatchBuffer[BatchCurrentPosition] = '\0';
  }
  if (BatchSource == NULL) return -1;
  if (BatchType == FILE_BATCH) return ungetc(ch, (FILE *) BatchSource);
  return UngetcVORLA(ch, (const char *) BatchSource);
}

int ExitBatch(int)
{
  CloseAllBatchSources();
  return TRUE;
}

/* Opens a command file for reading. A directory is refused like a file
   that does not open, rather than taken for an empty file. */
FILE *OpenCommandFile(const char *functionName, const char *fileName)
{
  FILE *theFile = GenOpenFile(fileName, "r");
  if (theFile == NULL) OpenErrorMessage(functionName, fileName);
  return theFile;
}

void InstallBatchRouter()
{
  if (TopOfBatchList == NULL) {
    AddRouter("batch", 20, FindBatch, NULL, GetcBatch, UngetcBatch, ExitBatch);
  }
}

void AddBatch(int placeAtEnd, void *theSource, int type, char *theString)
{
  struct batchEntry *bptr = get_struct(batchEntry);
  bptr->batchType = type;
  bptr->inputSource = theSource;
  bptr->theString = theString;
  bptr->next = NULL;

  if (TopOfBatchList == NULL) {
    TopOfBatchList = BottomOfBatchList = bptr;
  } else if (placeAtEnd) {
    BottomOfBatchList->next = bptr;
    BottomOfBatchList = bptr;
    return;
  } else {
    /* A batch pushed from inside a batch runs before the rest of it. */
    bptr->next = TopOfBatchList;
    TopOfBatchList = bptr;
  }

  BatchType = type;
  BatchSource = theSource;
  ResetEcho();
}

/* --- the "dribble" router --- */

void WriteDribbleBuffer()
{
  if (DribbleCurrentPosition == 0) return;
  fputs(DribbleBuffer, DribbleFP);
  DribbleCurrentPosition = 0;
  DribbleBuffer[0] = '\0';
}

/* While the command loop runs a command (no input being collected) text
   goes straight to the file; while a command is typed it is held back. */
void CaptureDribbleChar(int ch)
{
  if (DribbleFP == NULL) return;
  if (ch == EOF) {
    WriteDribbleBuffer();
  } else if (VORLAInputCount < 0) {
    WriteDribbleBuffer();
    putc(ch, DribbleFP);
  } else {
    DribbleBuffer = ExpandStringWithChar(ch, DribbleBuffer, &DribbleCurrentPosition,
                                         &DribbleMaximumPosition,
                                         DribbleMaximumPosition + BUFFER_INCREMENT);
  }
}

int FindDribble(const char *logicalName)
{
  static const char *const names[] = {STDOUT, STDIN,    WVORLA,   WTRACE,
                                      WERROR, WWARNING, WDISPLAY, WDIALOG};
  for (const char *name : names) {
    if (strcmp(logicalName, name) == 0) return TRUE;
  }
  return FALSE;
}

int PrintDribble(const char *logicalName, const char *str)
{
  if (DribbleFP != NULL) {
    if (VORLAInputCount < 0) {
      WriteDribbleBuffer();
      fputs(str, DribbleFP);
    } else {
      for (const char *p = str; *p != '\0'; p++) CaptureDribbleChar((unsigned char) *p);
    }
  }

  DeactivateRouter("dribble");
  PrintVORLA(logicalName, str);
  ActivateRouter("dribble");
  return TRUE;
}

int GetcDribble(const char *logicalName)
{
  DeactivateRouter("dribble");
  int rv = GetcVORLA(logicalName);
  ActivateRouter("dribble");
  CaptureDribbleChar(rv);
  return rv;
}

int UngetcDribble(int ch, const char *logicalName)
{
  if (DribbleCurrentPosition > 0) {
    DribbleCurrentPosition--;
    DribbleBuffer[DribbleCurrentPosition] = '\0';
  }
  DeactivateRouter("dribble");
  int rv = UngetcVORLA(ch, logicalName);
  ActivateRouter("dribble");
  return rv;
}

int ExitDribble(int)
{
  if (DribbleFP != NULL) {
    WriteDribbleBuffer();
    fclose(DribbleFP);
    DribbleFP = NULL;
  }
  return TRUE;
}

} // namespace

extern "C" {

void FileCommandDefinitions(void)
{
  DefineFunction2("batch", 'b', PTIF BatchCommand, "BatchCommand", "11k");
  DefineFunction2("batch*", 'b', PTIF BatchStarCommand, "BatchStarCommand", "11k");
  DefineFunction2("dribble-on", 'b', PTIF DribbleOnCommand, "DribbleOnCommand", "11k");
  DefineFunction2("dribble-off", 'b', PTIF DribbleOffCommand, "DribbleOffCommand", "00");
  DefineFunction2("save", 'b', PTIF SaveCommand, "SaveCommand", "11k");
  DefineFunction2("load", 'b', PTIF LoadCommand, "LoadCommand", "11k");
  DefineFunction2("load*", 'b', PTIF LoadStarCommand, "LoadStarCommand", "11k");
  DefineFunction2("bsave", 'b', PTIF BsaveCommand, "BsaveCommand", "11k");
  DefineFunction2("bload", 'b', PTIF BloadCommand, "BloadCommand", "11k");
}

/* --- language functions --- */

namespace {

/* The single file-name argument of a file command, or NULL after the
   command's error message. */
const char *FileArgument(const char *functionName)
{
  if (ArgCountCheck(functionName, EXACTLY, 1) == -1) return NULL;
  return GetFileName(functionName, 1);
}

int LoadWithMessages(const char *functionName, int printWhileLoading)
{
  const char *fileName = FileArgument(functionName);
  if (fileName == NULL) return FALSE;

  /* The previous setting comes back, so that a load inside a load leaves
     the outer one as it was. */
  int saved = SetPrintWhileLoading(printWhileLoading);
  int rv = Load(fileName);
  SetPrintWhileLoading(saved);

  if (rv == 0) {
    OpenErrorMessage(functionName, fileName);
    return FALSE;
  }
  return (rv == 1) ? TRUE : FALSE;
}

} // namespace

int BatchCommand(void)
{
  const char *fileName = FileArgument("batch");
  if (fileName == NULL) return FALSE;
  return OpenBatch(fileName, FALSE);
}

int BatchStarCommand(void)
{
  const char *fileName = FileArgument("batch*");
  if (fileName == NULL) return FALSE;
  return BatchStar(fileName);
}

int DribbleOnCommand(void)
{
  const char *fileName = FileArgument("dribble-on");
  if (fileName == NULL) return FALSE;
  return DribbleOn(fileName);
}

int DribbleOffCommand(void)
{
  if (ArgCountCheck("dribble-off", EXACTLY, 0) == -1) return FALSE;
  return DribbleOff();
}

int SaveCommand(void)
{
  const char *fileName = FileArgument("save");
  if (fileName == NULL) return FALSE;
  int opened;
  if (SaveConstructsToFile(fileName, &opened) == FALSE) {
    /* A file that opened but could not be written has been reported
       already; only a failed open gets the open-error message. */
    if (!opened) OpenErrorMessage("save", fileName);
    return FALSE;
  }
  return TRUE;
}

int LoadCommand(void)
{
  return LoadWithMessages("load", TRUE);
}

int LoadStarCommand(void)
{
  return LoadWithMessages("load*", FALSE);
}

/* --- batch sources --- */

int BatchActive(void)
{
  return (TopOfBatchList != NULL) ? TRUE : FALSE;
}

int LLGetcBatch(const char *logicalName, int returnOnEOF)
{
  int rv = EOF;

  while ((rv == EOF) && (TopOfBatchList != NULL)) {
    if (BatchType == FILE_BATCH) {
      /* A NUL byte in the file is dropped, as the command loop drops it,
         so that the echo shows the command that runs. */
      do {
        /* An interrupt ends every batch source, as a halt command does. */
        if (InputHaltRaised(1)) {
          CloseAllBatchSources();
          return EOF;
        }
        rv = getc((FILE *) BatchSource);
      } while (rv == '\0');
    } else {
      rv = GetcVORLA((const char *) BatchSource);
    }

    if (rv == EOF) {
      PrintPendingEcho();
      RemoveBatch();
    }
  }

  if (rv == EOF) {
    DeleteRouter("batch");
    if (returnOnEOF) return EOF;
    /* A program reading "stdin" goes on with the next router. */
    return GetcVORLA(logicalName);
  }

  if ((rv == '\n') && EchoEndedAtReturn) {
    EchoEndedAtReturn = FALSE;
    return rv;
  }
  EchoEndedAtReturn = FALSE;

  BatchBuffer = ExpandStringWithChar((rv == '\r') ? '\n' : rv, BatchBuffer,
                                     &BatchCurrentPosition, &BatchMaximumPosition,
                                     BatchMaximumPosition + BUFFER_INCREMENT);
  if ((rv == '\n') || (rv == '\r')) {
    PrintVORLA(STDOUT, BatchBuffer);
    ResetEcho();
    if (BatchMaximumPosition > BUFFER_INCREMENT) {
      ReleaseBuffer(&BatchBuffer, &BatchCurrentPosition, &BatchMaximumPosition);
    }
    EchoEndedAtReturn = (rv == '\r');
  }
  return rv;
}

int OpenBatch(const char *fileName, int placeAtEnd)
{
  FILE *theFile = OpenCommandFile("batch", fileName);
  if (theFile == NULL) return FALSE;
  InstallBatchRouter();
  AddBatch(placeAtEnd, theFile, FILE_BATCH, NULL);
  return TRUE;
}

int Batch(const char *fileName)
{
  return OpenBatch(fileName, FALSE);
}

int OpenStringBatch(const char *logicalName, char *theString, int placeAtEnd)
{
  if (OpenStringSource(logicalName, theString, 0) == FALSE) {
    /* The text was handed over: a refused source must not leak it. */
    if (theString != NULL) rm(theString, strlen(theString) + 1);
    return FALSE;
  }

  size_t length = strlen(logicalName) + 1;
  char *nameCopy = (char *) gm2(length);
  memcpy(nameCopy, logicalName, length);

  InstallBatchRouter();
  AddBatch(placeAtEnd, nameCopy, STRING_BATCH, theString);
  return TRUE;
}

int RemoveBatch(void)
{
  struct batchEntry *bptr = TopOfBatchList;
  if (bptr == NULL) return FALSE;

  if (bptr->batchType == FILE_BATCH) {
    fclose((FILE *) bptr->inputSource);
  } else {
    char *name = (char *) bptr->inputSource;
    CloseStringSource(name);
    rm(name, strlen(name) + 1);
    if (bptr->theString != NULL) rm(bptr->theString, strlen(bptr->theString) + 1);
  }

  TopOfBatchList = bptr->next;
  rtn_struct(batchEntry, bptr);

  if (TopOfBatchList == NULL) {
    BottomOfBatchList = NULL;
    BatchSource = NULL;
    BatchType = FILE_BATCH;
    ReleaseBuffer(&BatchBuffer, &BatchCurrentPosition, &BatchMaximumPosition);
    return FALSE;
  }

  BatchType = TopOfBatchList->batchType;
  BatchSource = TopOfBatchList->inputSource;
  ResetEcho();
  return TRUE;
}

int CloseAllBatchSources(void)
{
  PrintPendingEcho();
  ReleaseBuffer(&BatchBuffer, &BatchCurrentPosition, &BatchMaximumPosition);
  DeleteRouter("batch");
  while (RemoveBatch()) {
  }
  return FALSE;
}

int BatchStar(const char *fileName)
{
  if (BatchStarDepth >= MAXIMUM_BATCH_STAR_DEPTH) {
    PrintErrorMessage("FILECOM", 1, FALSE, "Function batch* cannot run file %s: files run by batch* are nested too deeply.\n",
                      fileName);
    SetEvaluationError(TRUE);
    return FALSE;
  }

  FILE *theFile = OpenCommandFile("batch*", fileName);
  if (theFile == NULL) return FALSE;

  SetHaltExecution(FALSE);
  SetEvaluationError(FALSE);

  char *theString = NULL;
  size_t position = 0, maximum = 0;
  /* The scan of the command read so far goes on with each character
     instead of starting again, so a long command is scanned once. */
  struct commandScan scan;
  ResetCommandScan(&scan);
  int inchar;
  /* Each command of the file starts with no variables of its own, and the
     command that called batch* keeps the ones it had bound. */
  DATA_OBJECT *callerBindings = SwapBindList(NULL);
  BatchStarDepth++;
  bool interrupted = false;
  while ((inchar = getc(theFile)) != EOF) {
    /* An interrupt stops the file, which was then not all run; a halt of
       one of its commands does not. */
    if (InputHaltRaised(1)) {
      interrupted = true;
      break;
    }
    /* A NUL would end the command text early and hide every later command. */
    if (inchar == '\0') continue;
    theString = ExpandStringWithChar(inchar, theString, &position, &maximum, maximum + 80);
    /* A backspace takes back the last character, which was scanned. */
    if (position < scan.position) ResetCommandScan(&scan);
    if (CompleteCommandFrom(&scan, theString) == 0) continue;

    FlushPPBuffer();
    SetPPBufferStatus(FALSE);
    RouteCommand(theString, FALSE);
    FlushPPBuffer();
    SetHaltExecution(FALSE);
    SetEvaluationError(FALSE);
    FlushBindList();
    ReleaseBuffer(&theString, &position, &maximum);
    ResetCommandScan(&scan);
  }

  BatchStarDepth--;
  FlushBindList();
  SwapBindList(callerBindings);

  /* An unfinished last command is dropped. */
  ReleaseBuffer(&theString, &position, &maximum);
  fclose(theFile);
  return interrupted ? FALSE : TRUE;
}

/* --- the transcript --- */

int DribbleOn(const char *fileName)
{
  if (DribbleFP != NULL) DribbleOff();

  DribbleFP = fopen(fileName, "w");
  if (DribbleFP == NULL) {
    OpenErrorMessage("dribble-on", fileName);
    return FALSE;
  }

  AddRouter("dribble", 40, FindDribble, PrintDribble, GetcDribble, UngetcDribble, ExitDribble);
  DribbleCurrentPosition = 0;
  if (DribbleBuffer != NULL) DribbleBuffer[0] = '\0';
  if (DribbleStatusFunction != NULL) (*DribbleStatusFunction)(TRUE);
  return TRUE;
}

int DribbleOff(void)
{
  int rv = TRUE;

  if (DribbleStatusFunction != NULL) (*DribbleStatusFunction)(FALSE);
  if (DribbleFP != NULL) {
    WriteDribbleBuffer();
    DeleteRouter("dribble");
    if (fclose(DribbleFP) != 0) rv = FALSE;
  }
  DribbleFP = NULL;
  ReleaseBuffer(&DribbleBuffer, &DribbleCurrentPosition, &DribbleMaximumPosition);
  return rv;
}

int DribbleActive(void)
{
  return (DribbleFP != NULL) ? TRUE : FALSE;
}

void SetDribbleStatusFunction(int (*theFunction)(int))
{
  DribbleStatusFunction = theFunction;
}

} // extern "C"
