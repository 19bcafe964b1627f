// Validates a CycloneDX 1.5 JSON document against the schema CycloneDX publishes for it, with
// the CycloneDX project's own library; prints what is wrong and ends with 1 when it is invalid.
//   node validate.js FILE
'use strict'
const fs = require('fs')
const CDX = require('@cyclonedx/cyclonedx-library')

const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot5)
validator.validate(fs.readFileSync(process.argv[2], 'utf8')).then((errors) => {
  if (errors !== null) {
    console.log(JSON.stringify(errors, null, 2))
    process.exit(1)
  }
  console.log('valid CycloneDX ' + CDX.Spec.Version.v1dot5)
}, (failure) => {
  console.log(String(failure))
  process.exit(2)
})
