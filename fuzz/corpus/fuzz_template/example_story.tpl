A short fable. Run it from this folder:   tarv /t story.tpl
The hero, its name and its village are drawn once and repeated; the three days
come out in order.

<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>story.grammar</grammar_file>
</head>
<body>Once upon a time, in a village called <named<home><village>>, there lived a <named<hero><creature>> named <named<name><hero_name>>. <name> was <trait>, and everyone in <home> knew it.

One spring morning, <name> <omen>, and so the <hero> set out to find <treasure>. The road went on <and_on>.

On the <systematic<nth><ordinal>> day, <name> <systematic<task><trial>>.
On the <nth> day, <name> <task>.
On the <nth> day, <name> <task>.

At last <name> came home to <home>, <homecoming>. <moral>

The End.
</body>
</template>
