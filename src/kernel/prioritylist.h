/*
 * prioritylist.h: insertion into the singly linked lists the engine keeps
 * in priority order (routers, watch items). C++ only; the records need a
 * priority and a next field.
 */
#ifndef VORLA_PRIORITYLIST_H
#define VORLA_PRIORITYLIST_H

#include <stddef.h>

/* Links item in after every entry of higher priority and before those of
   equal or lower priority, so that among equals the newest comes first. */
template <typename Item>
void InsertByPriority(Item **head, Item *item)
{
  Item **link = head;
  while ((*link != NULL) && (item->priority < (*link)->priority)) link = &(*link)->next;
  item->next = *link;
  *link = item;
}

#endif
