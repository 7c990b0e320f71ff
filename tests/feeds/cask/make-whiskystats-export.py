#!/usr/bin/python3
# Writes whiskystats-export.xlsx, the spreadsheet the import test reads, with openpyxl (Debian's
# python3-openpyxl): shared strings, numbers and a date cell as a spreadsheet writes them.
#   tests/feeds/cask/make-whiskystats-export.py
import datetime
import os

import openpyxl

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Collection"
sheet.append(["Collection export"])
sheet.append(["WBID", "Name", "Bottle Count", "Currency", "Purchase Price", "Purchase Date"])
sheet.append([12345, "Lagavulin 16", 2, "EUR", 80.5, datetime.datetime(2024, 1, 1)])
sheet.append(["WB777", "Springbank 10", 1, "GBP", 60, "2023-05-06"])
sheet.append([None, "A note without an ID", None, None, None, None])
sheet.append(["BG42", None, 1.0, "eur", "12,50", None])
sheet.append([12345, "Lagavulin 16 again", 1, "EUR", 70, datetime.datetime(2023, 12, 24)])
# A second sheet the import must not read.
book.create_sheet("Wishlist").append(["WBID", "Name"])
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "whiskystats-export.xlsx"))
