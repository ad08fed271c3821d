// SPDX-License-Identifier: MIT
import { compile } from "tarv";
import { NAMES, template } from "../pairs.mjs";

self.postMessage(compile(template("<greeting>, <greeting>!"), NAMES).generator(1234567).textAt(4));
