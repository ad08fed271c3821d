A product blurb for a kettle. Run it from this folder:   tarv /t blurb.tpl
The product's name is drawn once and repeated; the features come out in order.

<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>blurb.grammar</grammar_file>
</head>
<body>Introducing the <named<product><product_name>>: <tagline>

The <product> <boils>. <praise>

Why you will love it:
  - <systematic<point><feature>>
  - <point>
  - <point>
  - <point>

The <product> comes in <palette>. Only $<price> while stocks last. <call_to_action>
</body>
</template>
