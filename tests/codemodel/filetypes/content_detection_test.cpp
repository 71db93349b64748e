/*
 * Runs the detection over short texts, from markup to script first lines, and expects 0 where the
 * text settles no type.
 */
#include "file_types_fixture.h"

using namespace orvik;

TEST_F(FileTypesTest, DetectFileTypeByContent) {
    // For type 29 the closing bracket need not match the opening one, as in "[1, 2}", but "[1, 2"
    // without any gives 0.
    struct Case {
        const char* Text;
        int Type;
    } cases[] = {
        {"", 0},
        {" \n\t ", 0},
        {"{\n \"a\": 1\n]\n", 29},
        {"  [1, 2}  ", 29},
        {"[1, 2", 0},
        {"<?XML version=\"1.0\"?><a/>", 1},
        {"<?xml-stylesheet href=\"a\"?>", 0},
        {"<!-- c -->", 3},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", 3},
        {"<!doctype html>\n<html/>", 3},
        {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">", 0},
        {"<!DOCTYPE xhtml>", 0},
        {"#!/usr/bin/env node\nx()", 11},
        {"\n#!/bin/bash\r\necho", 36},
        {"#!/bin/sh", 36},
        {"#!/usr/bin/python \n", 17},
        {"#!/usr/bin/env node --harmony\n{}", 0},
        {"#!/usr/bin/nosuch\n", 0},
        {"# comment\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectFileTypeByContent(c.Text), c.Type) << c.Text;
}
